// xdotool, what a window shows on the screen, and a stand-in "other application" window on the test's X display.
import { spawn, execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './host-harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function displayEnv(display) {
  const env = { ...process.env, DISPLAY: display };
  delete env.XAUTHORITY;
  return env;
}

// Runs xdotool; its output lines.
export async function xdotool(display, ...args) {
  const { stdout } = await run('xdotool', args, { env: displayEnv(display) });
  return stdout.split('\n').filter(Boolean);
}

// The ids of the windows whose title is exactly `title` (none: []).
export async function windowsTitled(display, title) {
  try {
    return await xdotool(display, 'search', '--name', `^${title}$`);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

export async function waitForWindows(display, title, count, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const ids = await windowsTitled(display, title);
    if (ids.length === count) return ids;
    if (Date.now() > deadline) throw new Error(`expected ${count} windows titled ${title}, found ${ids.length}`);
    await sleep(100);
  }
}

export async function focusedWindow(display) {
  return (await xdotool(display, 'getwindowfocus', '-f'))[0];
}

// WM_TRANSIENT_FOR of `id` as a decimal window id, or null.
export async function transientFor(display, id) {
  const { stdout } = await run('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { env: displayEnv(display) });
  const match = /window id # (0x[0-9a-f]+)/i.exec(stdout);
  return match ? String(parseInt(match[1], 16)) : null;
}

export async function geometry(display, id) {
  const { stdout } = await run('xwininfo', ['-id', id], { env: displayEnv(display) });
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'),
    width: read('Width'), height: read('Height') };
}

// Another application's window, holding the input focus.
export async function startOtherWindow(display, title = 'other-application') {
  const proc = spawn('xmessage', ['-name', title, '-title', title, 'another application'], {
    env: displayEnv(display), stdio: 'ignore',
  });
  const [id] = await waitForWindows(display, title, 1);
  return {
    id,
    async focus() {
      await xdotool(display, 'windowfocus', '--sync', id);
    },
    async stop() {
      if (proc.exitCode === null) {
        proc.kill('SIGTERM');
        await new Promise((r) => proc.once('exit', r));
      }
    },
  };
}

// The host's push-to-talk inputs the tests press: the settings that select each, and the
// xdotool steps that press and release it (the back side button is X button 8).
export const globalPttInputs = [
  { name: 'the keyboard key T', settings: { ptt_type: 'keyboard', ptt_key: 'T' }, down: ['keydown', 't'], up: ['keyup', 't'] },
  { name: 'the back side button', settings: { ptt_type: 'mouse', ptt_mouse_button: 4 }, down: ['mousedown', '8'], up: ['mouseup', '8'] },
];

// Makes `input` the host's push-to-talk through the page's update_settings, and gives the other
// window the focus.
export async function selectPttInput(page, input, other) {
  const current = (await page.invoke('get_settings')).value;
  await page.invoke('update_settings', { newSettings: { ...current, ...input.settings } });
  await other.focus();
}

// What window `id` shows on the screen, as the X server holds it: { width, height, rgb } (3 bytes a pixel).
export async function windowPicture(display, id) {
  const tool = path.join(buildDir, 'tests', 'tools', 'x11-window-picture');
  const { stdout } = await run(tool, [id], { env: displayEnv(display), encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(stdout.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error(`x11-window-picture gave no PPM picture of window ${id}`);
  const [whole, width, height] = header;
  return { width: Number(width), height: Number(height), rgb: stdout.subarray(whole.length) };
}
