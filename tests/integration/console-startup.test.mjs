// The console page in the real program against the stand-in dispatch server: a first launch
// asks for the server and restores nothing while it asks, the applied server is stored by the
// host and asks for the sign-in, and the host's global push-to-talk key, pressed while another
// window has the focus, keys the console once and releases it once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';
import { globalPttInputs, selectPttInput, startOtherWindow, windowsTitled, xdotool } from './lib/x11-tools.mjs';
import { startDispatchServer } from '../dispatch-server/server.mjs';

const APP_ID = 'app.vellicor.panel';
const settingsFile = (dataHome) => path.join(dataHome, APP_ID, 'settings.json');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(check, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`never true: ${check}`);
    await sleep(50);
  }
}

const frame = programTestFrame('vp-console-');
let standIn;

before(async () => {
  standIn = await startDispatchServer({ scenario: 'basic', port: 0 });
});

after(async () => {
  await standIn?.close();
});

const routesAtStandIn = () => standIn.requests.map((r) => r.route);

// Page-side helpers: the console's own controls, driven as a user would.
const js = (value) => JSON.stringify(value);
const dialogText = "document.querySelector('[role=dialog]')?.textContent ?? ''";
const typeInto = (selector, text) =>
  `(() => { const f = document.querySelector(${js(selector)}); f.focus(); f.value = ${js(text)};` +
  " f.dispatchEvent(new InputEvent('input', { bubbles: true })); return true; })()";
const clickButton = (name) =>
  `(() => { const b = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === ${js(name)});` +
  ' if (!b || b.disabled) return false; b.click(); return true; })()';

describe('the console in the desktop host', () => {
  const dataHome = frame.newDataHome();
  let app;
  let other;

  before(async () => {
    app = await frame.launch(dataHome);
    other = await startOtherWindow(frame.display);
  });

  after(async () => {
    try {
      if (app) await closeMainWindowAndWait(frame.display, app);
    } finally {
      await other?.stop();
    }
  });

  test('a first launch shows the endpoint dialog with the default endpoint', async () => {
    const { page } = app;
    await page.waitFor("document.querySelector('[data-endpoint-dialog=first-launch]') !== null");
    assert.match(await page.evaluate(dialogText), /^Configure Dispatch Server/);
    const shown = await page.evaluate("document.querySelector('input[name=endpoint]').value");
    assert.equal(shown, (await page.invoke('get_settings')).value.endpoint);
    assert.equal(await page.evaluate("document.activeElement?.getAttribute('name')"), 'endpoint');
    assert.equal(await page.evaluate(clickButton('Cancel')), false, 'the first-launch form has no Cancel');
    assert.doesNotMatch(await page.evaluate('document.body.textContent'), /Sign in to continue/);
  });

  test('no restore is attempted while the dialog is open; the applied server is stored and asks for the sign-in', async () => {
    const { page } = app;
    // A session saved for the stand-in, and the stand-in as the endpoint, still not confirmed.
    const current = (await page.invoke('get_settings')).value;
    await page.invoke('update_settings', { newSettings: { ...current, endpoint: standIn.url, has_configured_endpoint: false } });
    await page.evaluate(
      ['dispatch_session=s-old', 'dispatch_auth_token=t-old', `dispatch_session_server=${encodeURIComponent(standIn.url)}`]
        .map((c) => `document.cookie = ${js(c + '; Path=/; SameSite=Strict')};`)
        .join('') + 'true',
    );
    standIn.requests.length = 0;
    await page.evaluate('location.reload(), true');
    await page.waitFor("document.querySelector('input[name=endpoint]')?.value === " + js(standIn.url));
    await until(() => routesAtStandIn().length > 0);
    // Long enough for a restore, were one made, to reach the server.
    await sleep(500);
    assert.deepEqual(routesAtStandIn(), ['GET /api/health'], 'the server is asked for its sign-in method only');

    await page.evaluate(typeInto('input[name=endpoint]', `  ${standIn.url}/ `));
    await page.waitFor(`document.querySelector('[role=status]')?.textContent === 'Connected — Stand-in County'`);
    assert.equal(await page.evaluate(clickButton('Apply & Continue')), true);
    await page.waitFor(`(${dialogText}).includes('Sign in to continue')`);
    // The dialog's own test, then the change of endpoint: the server's sign-in method and the saved
    // session tried at the new server, which no longer knows it.
    await until(() => routesAtStandIn().includes('POST /radio/dispatch/reauth'));
    assert.deepEqual(routesAtStandIn(), ['GET /api/health', 'GET /api/health', 'GET /api/health', 'GET /api/status', 'POST /radio/dispatch/reauth']);
    const stored = { ...current, endpoint: standIn.url, has_configured_endpoint: true };
    assert.deepEqual((await page.invoke('get_settings')).value, stored);
    assert.deepEqual(JSON.parse(readFileSync(settingsFile(dataHome), 'utf8')), stored);
    assert.match(await page.evaluate(dialogText), new RegExp(`\\(${standIn.url.replace(/[.]/g, '\\.')}\\)`));

    await page.evaluate(typeInto('input[name=callsign]', '2L-319'));
    await page.evaluate(typeInto('input[name=nac]', '141'));
    assert.equal(await page.evaluate(clickButton('Access Dispatch')), true);
    await page.waitFor("document.querySelector('[data-board-zones=\"2\"]') !== null");
    const auth = standIn.requests.find((r) => r.route === 'POST /radio/dispatch/auth');
    assert.deepEqual(auth.body, { nacId: '141', callsign: '2L-319', tauriBaseURL: new URL(page.target.url).origin });
  });

  test('after those dialogs the board takes the mouse: a click on a card\'s scan button reaches the server', async () => {
    const { page } = app;
    const [windowId] = await windowsTitled(frame.display, 'Vellicor Panel');
    assert.ok(windowId, 'the main window is on the display');
    await xdotool(frame.display, 'windowraise', windowId);
    // Where the window's pixels fall in the page: the pointer's position as the page saw it.
    await page.evaluate("window.addEventListener('mousemove', (e) => { window.__pointerAt = [e.clientX, e.clientY]; }), true");
    await xdotool(frame.display, 'mousemove', '--window', windowId, '300', '300');
    const [seenX, seenY] = await page.waitFor('window.__pointerAt');
    const target = await page.evaluate(`(() => {
      const button = document.querySelector('button[aria-label="Scan channel"]');
      const box = button.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2,
        frequency: button.closest('[data-frequency]').getAttribute('data-frequency') };
    })()`);
    const seenBefore = standIn.events.length;
    await xdotool(frame.display, 'mousemove', '--window', windowId, String(Math.round(300 + target.x - seenX)), String(Math.round(300 + target.y - seenY)));
    await xdotool(frame.display, 'click', '1');
    await until(() => standIn.events.slice(seenBefore).some((e) => e.event === 'addListeningChannel'), 5000);
    const scanned = standIn.events.slice(seenBefore).filter((e) => e.event === 'addListeningChannel').map((e) => e.payload);
    assert.deepEqual(scanned, [target.frequency]);
    // The other window goes back on top, where the push-to-talk tests below press their buttons.
    await xdotool(frame.display, 'windowraise', other.id);
  });

  describe('push-to-talk from the global key while another window has the focus', () => {
    let consoleLines;
    before(async () => {
      consoleLines = await app.page.collectConsole('[dispatch] Push-to-talk');
    });

    for (const c of globalPttInputs) {
      test(c.down[0] === 'keydown' ? `${c.name}, held past auto-repeat` : c.name, async () => {
        await selectPttInput(app.page, c, other);
        consoleLines.length = 0;
        await xdotool(frame.display, ...c.down);
        await sleep(1200);
        assert.deepEqual(consoleLines, ['debug: [dispatch] Push-to-talk start from ptt-event'], app.host.describe());
        await xdotool(frame.display, ...c.up);
        await until(() => consoleLines.length >= 2);
        assert.deepEqual(consoleLines, ['debug: [dispatch] Push-to-talk start from ptt-event', 'debug: [dispatch] Push-to-talk stop from ptt-event']);
      });
    }
  });
});
