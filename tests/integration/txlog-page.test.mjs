// The console in the real program, signed in to the stand-in dispatch server: the log's
// "Pop out TX Log" opens the host's TX-log window on the popout page, which follows the main
// page; closing that window, or the main window, behaves as the console expects; and a push-to-talk
// binding captured in the settings dialog reaches the host's settings.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startDispatchServer } from '../dispatch-server/server.mjs';
import { CdpPage, closeMainWindowAndWait, closeWindow, programTestFrame } from './lib/host-harness.mjs';
import { waitForWindows } from './lib/x11-tools.mjs';

const APP_ID = 'app.vellicor.panel';
const isMainPage = (url) => url.endsWith('/index.html');
const isPopoutPage = (url) => url.includes('/index.html?popout=txlog');

const frame = programTestFrame('vp-txlog-page-');
let server;

before(async () => {
  server = await startDispatchServer({ scenario: 'basic', port: 0 });
});

after(async () => {
  await server?.close();
});

const control = (name, body = {}) =>
  fetch(`${server.url}/__control/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  }).then((res) => assert.equal(res.status, 200, `control ${name}`));

// A data folder whose host settings point at the stand-in server.
function dataHomeForStandIn() {
  const dataHome = frame.newDataHome();
  mkdirSync(path.join(dataHome, APP_ID), { recursive: true });
  writeFileSync(
    path.join(dataHome, APP_ID, 'settings.json'),
    JSON.stringify({ endpoint: server.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0 }),
  );
  return dataHome;
}

// Page helpers: the console's own controls, driven through the page as a user would.
const js = (value) => JSON.stringify(value);
const click = (page, selector) =>
  page.evaluate(`(() => { const el = document.querySelector(${js(selector)}); if (!el) return false; el.click(); return true; })()`);
const clickButtonNamed = (page, scope, name) =>
  page.evaluate(
    `(() => { const b = [...document.querySelectorAll(${js(`${scope} button`)})].find((b) => b.textContent.trim() === ${js(name)});` +
      ' if (!b) return false; b.click(); return true; })()',
  );
const fill = (page, selector, value) =>
  page.evaluate(
    `(() => { const el = document.querySelector(${js(selector)});` +
      " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, " + js(value) + ');' +
      " el.dispatchEvent(new Event('input', { bubbles: true })); return true; })()",
  );
const text = (page) => page.evaluate('document.body.textContent');
const theme = (page) => page.evaluate("document.documentElement.getAttribute('data-theme')");
const speakers = (page) => page.evaluate("[...document.querySelectorAll('[data-txlog-entry] .font-bold')].map((e) => e.textContent)");

async function signIn(page) {
  await page.waitFor("document.querySelector('input[placeholder=\"Enter NAC\"]') !== null", 30000);
  await fill(page, 'input[placeholder="e.g. 2L-319"]', '2L-319');
  await fill(page, 'input[placeholder="Enter NAC"]', '141');
  assert.ok(await clickButtonNamed(page, '[role="dialog"]', 'Access Dispatch'));
  await page.waitFor('document.querySelector(\'[data-board-zones="2"]\') !== null', 30000);
}

async function launchSignedIn() {
  const app = await frame.launch(dataHomeForStandIn());
  const main = await CdpPage.connect(app.host.debugPort, isMainPage);
  app.page.close();
  app.page = main;
  await signIn(main);
  return app;
}

async function popOut(app) {
  assert.ok(await click(app.page, 'button[title="Pop out TX Log"]'));
  await waitForWindows(frame.display, 'TX Log', 1);
  const popout = await CdpPage.connect(app.host.debugPort, isPopoutPage);
  await popout.waitFor("document.body.textContent.includes('Waiting for transmissions...')");
  await app.page.waitFor("document.querySelector('[data-txlog-panel]') === null");
  return popout;
}

async function openSettings(page) {
  assert.ok(await click(page, 'button[title="Settings"]'));
  await page.waitFor("document.querySelector('[role=\"dialog\"] [data-capturing]') !== null");
}

describe('the TX-log window from the console', () => {
  test('opens on the popout page, follows the main page and closes when the log is switched off', async () => {
    const app = await launchSignedIn();
    try {
      const popout = await popOut(app);
      assert.equal(await theme(popout), 'dark');
      // The popout page runs none of the console's start-up.
      assert.equal(await popout.evaluate("document.querySelector('[role=\"dialog\"]') === null"), true);

      // A theme saved in the main window's settings reaches the TX-log window.
      await openSettings(app.page);
      assert.ok(await click(app.page, '[role="dialog"] [data-scope="select"][data-part="trigger"]'));
      await app.page.waitFor("document.querySelector('[role=\"option\"][data-value=\"basic\"]') !== null");
      assert.ok(await click(app.page, '[role="option"][data-value="basic"]'));
      assert.ok(await clickButtonNamed(app.page, '[role="dialog"]', 'Save Settings'));
      await popout.waitFor("document.documentElement.getAttribute('data-theme') === 'basic'");
      popout.close();

      // Switching the log off in the settings closes the window.
      await openSettings(app.page);
      assert.ok(await click(app.page, '[role="dialog"] [data-scope="switch"][data-part="control"]'));
      assert.ok(await clickButtonNamed(app.page, '[role="dialog"]', 'Save Settings'));
      await waitForWindows(frame.display, 'TX Log', 0);
      assert.equal(app.host.exitCode, undefined, 'the program keeps running with its main window');
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });

  test(
    'closed with its own close button, it brings the column back in the main window',
    async () => {
      const app = await launchSignedIn();
      try {
        const popout = await popOut(app);
        popout.close();
        await closeWindow(frame.display, 'TX Log');
        await waitForWindows(frame.display, 'TX Log', 0);
        await app.page.waitFor("document.querySelector('[data-txlog-panel]') !== null", 5000);
        // And it opens again.
        (await popOut(app)).close();
      } finally {
        await closeMainWindowAndWait(frame.display, app);
      }
    },
  );

  test('closing the main window while popped out closes both and ends the program', async () => {
    const app = await launchSignedIn();
    const popout = await popOut(app);
    popout.close();
    await closeMainWindowAndWait(frame.display, app);
    assert.deepEqual(await waitForWindows(frame.display, 'TX Log', 0), []);
  });

  test('follows live transmissions from the server', async () => {
    const app = await launchSignedIn();
    try {
      const popout = await popOut(app);
      await control('talk', { serverId: 7, frequency: 154.755, state: true });
      await popout.waitFor("document.querySelector('[data-txlog-entry][data-live=\"true\"]') !== null");
      assert.deepEqual(await speakers(popout), ['Officer Reyes']);
      assert.match(await text(popout), /1 live/);
      await control('talk', { serverId: 7, frequency: 154.755, state: false });
      await popout.waitFor("document.querySelector('[data-txlog-entry][data-live=\"false\"]') !== null");
      popout.close();
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});

describe('a push-to-talk binding captured in the settings dialog', () => {
  const cases = [
    {
      name: 'a key',
      press: (page) =>
        page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'F7', code: 'F7', windowsVirtualKeyCode: 118 }).then(() =>
          page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'F7', code: 'F7', windowsVirtualKeyCode: 118 })),
      host: { ptt_type: 'keyboard', ptt_key: 'F7', ptt_mouse_button: 0 },
    },
    {
      // The console's middle button 2 is the host's 3.
      name: 'the middle mouse button',
      press: async (page) => {
        // On the capture button itself, inside the dialog.
        const { x, y } = await page.evaluate(
          "(() => { const r = document.querySelector('[data-capturing]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()",
        );
        for (const type of ['mousePressed', 'mouseReleased']) {
          await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'middle', clickCount: 1 });
        }
      },
      host: { ptt_type: 'mouse', ptt_key: 'T', ptt_mouse_button: 3 },
    },
  ];
  for (const { name, press, host } of cases) {
    test(`${name} reaches the host, which answers it with get_settings`, async () => {
      const app = await launchSignedIn();
      try {
        await openSettings(app.page);
        assert.ok(await click(app.page, '[role="dialog"] [data-capturing]'));
        await app.page.waitFor("document.querySelector('[data-capturing=\"true\"]') !== null");
        await press(app.page);
        await app.page.waitFor("document.querySelector('[data-capturing=\"false\"]') !== null");
        assert.ok(await clickButtonNamed(app.page, '[role="dialog"]', 'Save Settings'));
        await app.host.waitForLine(/^Settings saved to store: /);
        const answer = await app.page.invoke('get_settings');
        assert.deepEqual(answer, { ok: true, value: { endpoint: server.url, has_configured_endpoint: true, ...host } });
      } finally {
        await closeMainWindowAndWait(frame.display, app);
      }
    });
  }
});
