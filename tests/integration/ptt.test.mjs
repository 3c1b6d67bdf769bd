// Global push-to-talk in the real program: the configured key or mouse button,
// pressed while another application has the focus, reaches the page as
// exactly one "keydown" and one "keyup" "ptt-event".
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import {
  closeMainWindowAndWait, launchHost, programPath, removeDir, startXvfb, tempDir,
} from './lib/host-harness.mjs';
import { focusedWindow, startOtherWindow, xdotool } from './lib/x11-tools.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Several poll intervals of 50 ms: long enough for the poller to see a change.
const SETTLE_MS = 400;

let xvfb;
let app;
let other;
const dirs = [];

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
  const dataHome = tempDir('vp-ptt-');
  dirs.push(dataHome);
  app = await launchHost({ display: xvfb.display, dataHome });
  await app.page.waitFor('typeof window.__VELLICOR__ === "object"');
  await app.page.evaluate(
    "window.__pttSeen = []; window.__VELLICOR__.event.listen('ptt-event', (e) => window.__pttSeen.push(e.payload)).then(() => true)",
  );
  other = await startOtherWindow(xvfb.display);
});

after(async () => {
  try {
    if (app) await closeMainWindowAndWait(xvfb.display, app);
  } finally {
    await app?.host.kill();
    await other?.stop();
    await xvfb?.stop();
    dirs.forEach(removeDir);
  }
});

// Events the page received and log lines printed since the last call.
let linesSeen = 0;
async function takeSeen() {
  const events = await app.page.evaluate('window.__pttSeen.splice(0)');
  const lines = app.host.lines.slice(linesSeen).filter((l) => l.startsWith('PTT '));
  linesSeen = app.host.lines.length;
  return { events, lines };
}

// Presses and releases with the other window focused, holding for `holdMs`.
async function pressAndRelease(down, up, holdMs) {
  await other.focus();
  assert.equal(await focusedWindow(xvfb.display), other.id, 'the other application has the focus');
  await takeSeen();
  await xdotool(xvfb.display, ...down);
  await sleep(holdMs);
  const held = await takeSeen();
  await xdotool(xvfb.display, ...up);
  await sleep(SETTLE_MS);
  return { held, released: await takeSeen() };
}

async function usePtt(settings) {
  const current = (await app.page.invoke('get_settings')).value;
  const saved = await app.page.invoke('update_settings', { newSettings: { ...current, ...settings } });
  assert.deepEqual(saved, { ok: true, value: null });
}

describe('push-to-talk while another window has the focus', () => {
  const cases = [
    {
      name: 'keyboard key T, held past auto-repeat',
      settings: { ptt_type: 'keyboard', ptt_key: 'T' },
      down: ['keydown', 't'], up: ['keyup', 't'], holdMs: 1500,
      key: 'T', pressed: 'PTT key pressed (T)', released: 'PTT key released (T)',
    },
    {
      name: 'stored lower-case name keeps its text',
      settings: { ptt_type: 'keyboard', ptt_key: 't' },
      down: ['keydown', 't'], up: ['keyup', 't'], holdMs: SETTLE_MS,
      key: 't', pressed: 'PTT key pressed (t)', released: 'PTT key released (t)',
    },
    {
      name: 'mouse back side button (X button 8, host button 4)',
      settings: { ptt_type: 'mouse', ptt_mouse_button: 4 },
      down: ['mousedown', '8'], up: ['mouseup', '8'], holdMs: 1200,
      key: 'Mouse4 (Side)', pressed: 'PTT mouse button pressed (4)', released: 'PTT mouse button released (4)',
    },
    {
      name: 'mouse forward side button (X button 9, host button 5)',
      settings: { ptt_type: 'mouse', ptt_mouse_button: 5 },
      down: ['mousedown', '9'], up: ['mouseup', '9'], holdMs: SETTLE_MS,
      key: 'Mouse5 (Side)', pressed: 'PTT mouse button pressed (5)', released: 'PTT mouse button released (5)',
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await usePtt(c.settings);
      const { held, released } = await pressAndRelease(c.down, c.up, c.holdMs);
      assert.deepEqual(held.events, [{ action: 'keydown', key: c.key }], app.host.describe());
      assert.deepEqual(held.lines, [c.pressed]);
      assert.deepEqual(released.events, [{ action: 'keyup', key: c.key }]);
      assert.deepEqual(released.lines, [c.released]);
    });
  }

  test('inputs other than the configured one emit nothing', async () => {
    await usePtt({ ptt_type: 'mouse', ptt_mouse_button: 4 });
    const key = await pressAndRelease(['keydown', 't'], ['keyup', 't'], SETTLE_MS);
    const otherButton = await pressAndRelease(['mousedown', '9'], ['mouseup', '9'], SETTLE_MS);
    await usePtt({ ptt_type: 'keyboard', ptt_key: 'T' });
    const otherKey = await pressAndRelease(['keydown', 'g'], ['keyup', 'g'], SETTLE_MS);
    const button = await pressAndRelease(['mousedown', '8'], ['mouseup', '8'], SETTLE_MS);
    for (const seen of [key, otherButton, otherKey, button]) {
      assert.deepEqual([...seen.held.events, ...seen.released.events], []);
      assert.deepEqual([...seen.held.lines, ...seen.released.lines], []);
    }
  });
});
