// The console's endless animations as the program shows them, in its own engine, and in Debian's
// Chromium: each is staged on the busy board, its look read frame by frame for a few periods, and
// held to the look it has always had: the same extremes and period, at least 8 changes a period
// and no more than a sampled one makes (an animation drawn every frame would make 60 a second).
// Each is also pictured on the screen at several moments of a period (the program's window as the
// X server holds it), and the pictures must differ: it still moves where the dispatcher looks.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { buildDir, closeMainWindowAndWait, launchHost, programPath, removeDir, startXvfb, tempDir } from './lib/host-harness.mjs';
import { hostBridgeStandIn, launchReferenceChromium, pollUntil } from './lib/reference-chromium.mjs';
import { rgbOfPng } from './lib/rgb-picture.mjs';
import { plantHostSettings } from './lib/signed-in-console.mjs';
import {
  boxAround, calmBoard, card, click, clickOn, count, mouse, settled, shownDialogs, startStagingStandIn, stateWithStatus, step, typeInto,
} from './lib/view-states.mjs';
import { waitForWindows, windowPicture, xdotool } from './lib/x11-tools.mjs';
import { lookFaults } from './lib/animation-looks.mjs';

const distDir = path.join(buildDir, 'dist');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const js = (value) => JSON.stringify(value);
const standIns = [];

before(() => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  assert.ok(existsSync(path.join(distDir, 'index.html')), `no built console in ${distDir}`);
});
after(() => Promise.all(standIns.map((s) => s.close())));

async function standIn() {
  const server = await startStagingStandIn(distDir);
  standIns.push(server);
  return server;
}

// Runs in the page: the look of each target on every frame for `ms`, as [time, value] at each change
// (value null while the target is missing). `read` is "opacity" or "turn" (the rotation in degrees).
const recordLooks = (targets, ms) => `new Promise((done) => {
  const targets = ${js(targets)};
  const series = Object.fromEntries(targets.map((t) => [t.name, []]));
  const read = (t) => {
    const el = document.querySelector(t.selector);
    if (!el) return null;
    const style = getComputedStyle(el, t.pseudo ?? null);
    if (t.read === 'turn') {
      const m = /matrix\\(([^)]+)\\)/.exec(style.transform);
      if (!m) return 0;
      const [a, b] = m[1].split(',').map(Number);
      return Math.round(((Math.atan2(b, a) * 180) / Math.PI + 360) % 360) % 360;
    }
    return Math.round(Number(style.opacity) * 1000) / 1000;
  };
  const start = performance.now();
  const frame = (now) => {
    for (const t of targets) {
      const value = read(t);
      const list = series[t.name];
      if (list.length === 0 || list[list.length - 1][1] !== value) list.push([now - start, value]);
    }
    if (now - start < ${ms}) requestAnimationFrame(frame);
    else done(series);
  };
  requestAnimationFrame(frame);
})`;

// Today's looks (the keyframes as they always were), as the dispatcher sees them.
const LOOKS = {
  pulse: { period: 2000, min: 0.5, max: 1 },
  alert: { period: 1500, min: 0.4, max: 1 },
  spinner: { period: 1000, min: 0, max: 315, turns: true },
  // The glow cross-fades from 10px at 80 % (the first overlay) to 20px at 100 % (the second).
  glowNear: { period: 1000, min: 0, max: 1 },
  glowFar: { period: 1000, min: 0, max: 1 },
  // The ring of --destructive over the 80 % border, the 12.5 % fill over the 20 % one.
  panicBorder: { period: 1000, min: 0.8, max: 1, look: (ring) => 0.8 + 0.2 * ring },
  panicFill: { period: 1000, min: 0.2, max: 0.3, look: (fill) => 1 - 0.8 * (1 - 0.125 * fill) },
};

const row = (id) => `[data-user-id="${id}"] > div`;
// The animated states, in the order they are staged: what to read, how it must look, what to
// picture, and how to get there and back.
const STATES = [
  {
    name: 'the sign-in button\'s spinner',
    targets: [{ name: 'spinner', selector: '[role=dialog] [data-spinner]', read: 'turn', look: 'spinner' }],
    picture: '[role=dialog] [data-spinner]',
    async enter({ driver, server }) {
      // The sign-in answers late, so the button spins meanwhile.
      await server.control('slow', { path: 'POST /radio/dispatch/auth', delayMs: 6000 });
      await driver.evaluate(typeInto('input[name=callsign]', '2L-319'));
      await driver.evaluate(typeInto('input[name=nac]', '141'));
      await step(driver, click('[role=dialog]', 'Access Dispatch'), 'Access Dispatch');
      await step(driver, '!!document.querySelector("[role=dialog] [data-spinner]")', 'the spinner');
    },
    async leave({ driver }) {
      await step(driver, `${count('.zone-column')} === 3 && ${shownDialogs} === 0`, 'the board', 20000);
    },
  },
  {
    name: 'a talker\'s row and live log entry',
    targets: [
      { name: 'row dot', selector: `${card('154.755')} [data-user-id="7"] .animate-pulse`, look: 'pulse' },
      { name: 'live entry dot', selector: '[data-txlog-entry][data-live="true"] .animate-pulse', look: 'pulse' },
    ],
    picture: `${card('154.755')} [data-user-id="7"] .animate-pulse`,
    async enter({ driver, server }) {
      await server.control('talk', { serverId: 7, frequency: 154.755, state: true });
      await stateWithStatus(driver, server, `!!document.querySelector('${card('154.755')} [data-user-id="7"][data-transmitting="true"]') && !!document.querySelector('[data-txlog-entry][data-live="true"]')`, 'a talker');
    },
  },
  {
    name: 'a talker in a folded zone and a folded log',
    targets: [
      { name: 'zone strip dot', selector: '.zone-column[data-collapsed="true"] .animate-pulse', look: 'pulse' },
      { name: 'live badge dot', selector: '[data-txlog-live-dot]', look: 'pulse' },
    ],
    picture: '.zone-column[data-collapsed="true"] .animate-pulse',
    async enter({ driver }) {
      await step(driver, clickOn('.zone-column[data-zone-id="county"] button[aria-expanded="true"]'), 'fold the zone');
      await step(driver, clickOn('[data-txlog-fold]'), 'fold the log');
      await step(driver, '!!document.querySelector(".zone-column[data-collapsed=\\"true\\"] .animate-pulse") && !!document.querySelector("[data-txlog-live-dot]")', 'the folded dots');
    },
    async leave({ driver, server }) {
      await step(driver, clickOn('.zone-column[data-collapsed="true"] button'), 'open the zone');
      await step(driver, click('[data-txlog-panel]', 'Expand TX Log'), 'open the log');
      await server.control('talk', { serverId: 7, frequency: 154.755, state: false });
      await stateWithStatus(driver, server, `${count('[data-transmitting="true"]')} === 0 && ${count('[data-txlog-entry][data-live="true"]')} === 0`, 'the talk ends');
    },
  },
  {
    name: 'the push-to-talk button while transmitting',
    targets: [
      { name: 'near glow', selector: 'header button[aria-pressed="true"]', pseudo: '::before', look: 'glowNear' },
      { name: 'far glow', selector: 'header button[aria-pressed="true"]', pseudo: '::after', look: 'glowFar' },
    ],
    picture: 'header button[aria-pressed]',
    margin: 24,
    async enter({ driver }) {
      await driver.evaluate(mouse('mousedown', 'header button[aria-pressed]'));
      await step(driver, '!!document.querySelector(\'header button[aria-pressed="true"]\')', 'push-to-talk held');
    },
    async leave({ driver, server }) {
      await driver.evaluate(mouse('mouseup', 'header button[aria-pressed]'));
      await stateWithStatus(driver, server, `!document.querySelector('header button[aria-pressed="true"]') && ${count('[data-transmitting="true"]')} === 0`, 'push-to-talk let go');
    },
  },
  {
    name: 'a panic on a row and its card',
    targets: [
      { name: 'row ring', selector: row(53), pseudo: '::after', look: 'panicBorder' },
      { name: 'row fill', selector: row(53), pseudo: '::before', look: 'panicFill' },
      { name: 'card ring', selector: card('453.75'), pseudo: '::after', look: 'panicBorder' },
      { name: 'card fill', selector: card('453.75'), pseudo: '::before', look: 'panicFill' },
    ],
    picture: card('453.75'),
    async enter({ driver, server }) {
      await server.control('set', { panicStatus: { '453.75': [53] } });
      await stateWithStatus(driver, server, `!!document.querySelector('${card('453.75')} [data-panic="true"]')`, 'the panic');
    },
    async leave({ driver, server }) {
      await server.control('set', { panicStatus: {} });
      await stateWithStatus(driver, server, `${count('[data-panic="true"]')} === 0`, 'the panic ends');
    },
    // Once the panic is over, nothing of it goes on: the engine ends what the clock moved.
    over: `document.getAnimations().every((a) => !/^panic-flash/.test(a.animationName)) && getComputedStyle(document.querySelector('${row(53)}'), '::after').content === 'none'`,
  },
  {
    name: 'a folded card with an active alert',
    targets: [{ name: 'card', selector: card('453.5'), look: 'alert' }],
    picture: card('453.5'),
    async enter({ driver, server }) {
      await step(driver, clickOn(`${card('453.5')} button[aria-expanded="true"]`), 'fold the card');
      await server.control('set', { activeAlerts: { '453.5': { name: 'Signal 100' } } });
      await stateWithStatus(driver, server, `!!document.querySelector('${card('453.5')}.alert-border-pulse')`, 'the alert');
    },
    async leave({ driver, server }) {
      await server.control('set', { activeAlerts: {} });
      await stateWithStatus(driver, server, `!document.querySelector('${card('453.5')}.alert-border-pulse')`, 'the alert ends');
    },
  },
  {
    name: 'the settings dialog waiting for a push-to-talk key',
    targets: [{ name: 'capture text', selector: '[data-capturing="true"] .animate-pulse', look: 'pulse' }],
    picture: '[data-capturing="true"]',
    async enter({ driver }) {
      await step(driver, click('header', 'Settings'), 'Settings');
      await step(driver, '!!document.querySelector("[data-capturing]")', 'the settings dialog');
      await step(driver, '(() => { const b = document.querySelector("[data-capturing]"); b.click(); return b.dataset.capturing === "true"; })()', 'the key capture');
    },
  },
];

/** Turns a picture's part into text, so that two pictures compare as strings. */
function cropKey({ width, rgb }, box) {
  const parts = [];
  for (let y = box.y; y < box.y + box.height; y++) parts.push(rgb.subarray((y * width + box.x) * 3, (y * width + box.x + box.width) * 3).toString('base64'));
  return parts.join('');
}

async function programEngine(display, server) {
  const dataHome = tempDir('vp-animations-');
  plantHostSettings(dataHome, { endpoint: server.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0 });
  const app = await launchHost({ display, dataHome, env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' } });
  const [windowId] = await waitForWindows(display, 'Vellicor Panel', 1);
  return {
    name: 'the program',
    evaluate: (expression) => app.page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => app.page.evaluate(e), expression, timeoutMs),
    // What the X server shows of the window: the page drawn as the program drew it.
    picture: async (box) => cropKey(await windowPicture(display, windowId), box),
    async close() {
      await closeMainWindowAndWait(display, app);
      removeDir(dataHome);
    },
  };
}

async function chromiumEngine(server, viewport) {
  const browser = await launchReferenceChromium();
  const context = await browser.newContext({ viewport });
  await context.addInitScript(hostBridgeStandIn(server.url));
  const page = await context.newPage();
  await page.goto(server.url);
  return {
    name: `Chromium ${browser.version().split('.')[0]}`,
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => page.evaluate(e), expression, timeoutMs),
    async picture(box) {
      const picture = rgbOfPng(await page.screenshot({ clip: box }));
      return cropKey(picture, { x: 0, y: 0, width: picture.width, height: picture.height });
    },
    close: () => browser.close(),
  };
}

/** Every state on one engine: the faults found, as lines. */
async function walk(driver, server) {
  const faults = [];
  await server.control('reset');
  await server.control('set', calmBoard);
  await step(driver, '!!document.querySelector("input[name=nac]")', 'the sign-in dialog', 20000);
  for (const state of STATES) {
    const where = `${driver.name}, ${state.name}`;
    await state.enter({ driver, server });
    // A fold moves what is to be pictured.
    await step(driver, settled, `${state.name}: the transitions end`);
    const longest = Math.max(...state.targets.map((t) => LOOKS[t.look].period));
    const recording = driver.evaluate(recordLooks(state.targets, 2.6 * longest));
    // Pictures at moments spread over the recording, away from the clock's grid.
    const box = await driver.evaluate(boxAround(state.picture, state.margin ?? 2));
    const pictures = new Set();
    for (let i = 0; i < 6; i++) {
      await sleep(longest / 6 + 23);
      if (box) pictures.add(await driver.picture(box));
    }
    const series = await recording;
    for (const target of state.targets) {
      for (const fault of lookFaults(series[target.name], LOOKS[target.look])) faults.push(`${where}: ${target.name}: ${fault}`);
    }
    if (pictures.size < 2) faults.push(`${where}: the screen shows ${box ? 'the same picture' : 'nothing to picture'} all period long`);
    await state.leave?.({ driver, server });
    if (state.over) await step(driver, state.over, `${state.name}: over`).catch((e) => faults.push(`${where}: ${e.message}`));
  }
  return faults;
}

test('the endless animations keep their look at a bounded rate, in the program as in Chromium', { timeout: 300_000 }, async () => {
  const xvfb = await startXvfb();
  const engines = [];
  try {
    // Away from the window, which would otherwise show the hover look under it.
    await xdotool(xvfb.display, 'mousemove', '1599', '999');
    const [programServer, referenceServer] = [await standIn(), await standIn()];
    const program = await programEngine(xvfb.display, programServer);
    engines.push(program);
    const [width, height] = await program.evaluate('[innerWidth, innerHeight]');
    engines.push(await chromiumEngine(referenceServer, { width, height }));
    // Both walks end, also when one fails, before their engines go.
    const walks = await Promise.allSettled([walk(program, programServer), walk(engines[1], referenceServer)]);
    const failed = walks.find((w) => w.status === 'rejected');
    if (failed) throw failed.reason;
    assert.deepEqual(walks.flatMap((w) => w.value), []);
  } finally {
    for (const engine of engines) await engine.close();
    await xvfb.stop();
  }
});
