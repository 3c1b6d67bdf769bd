// The TX-log window in the real program: opened once, focused on a second
// call, closed on request and together with the main window that owns it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import util from 'node:util';
import {
  CdpPage, closeMainWindowAndWait, launchHost, listTargets, programPath, removeDir, startXvfb, tempDir,
} from './lib/host-harness.mjs';
import {
  focusedWindow, geometry, startOtherWindow, transientFor, waitForWindows,
} from './lib/x11-tools.mjs';

const SCREEN = { width: 1600, height: 1000 };  // the harness's Xvfb screen
const isPopoutPage = (url) => url.includes('/index.html?popout=txlog');

let xvfb;
let other;
const dirs = [];

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
  other = await startOtherWindow(xvfb.display);
});

after(async () => {
  await other?.stop();
  await xvfb?.stop();
  dirs.forEach(removeDir);
});

async function launch() {
  const dataHome = tempDir('vp-txlog-');
  dirs.push(dataHome);
  return launchHost({ display: xvfb.display, dataHome }, (url) => url.endsWith('/index.html'));
}


async function popoutTargets(debugPort) {
  return (await listTargets(debugPort)).filter((t) => isPopoutPage(t.url));
}

describe('the TX-log window', () => {
  test('opens once, owned by the main window, and is focused on a second call', async () => {
    const app = await launch();
    try {
      const [mainId] = await waitForWindows(xvfb.display, 'Vellicor Panel', 1);
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      const [popoutId] = await waitForWindows(xvfb.display, 'TX Log', 1);
      assert.equal(await transientFor(xvfb.display, popoutId), mainId, 'transient for the main window');
      const box = await geometry(xvfb.display, popoutId);
      assert.deepEqual([box.width, box.height], [360, 700]);
      // Centred; Qt's centre of an even-sized screen is half a pixel up and left.
      assert.ok(Math.abs(box.x - (SCREEN.width - 360) / 2) <= 1, JSON.stringify(box));
      assert.ok(Math.abs(box.y - (SCREEN.height - 700) / 2) <= 1, JSON.stringify(box));

      // The popout page comes from the main page's own origin.
      const popout = await CdpPage.connect(app.host.debugPort, isPopoutPage);
      const mainOrigin = new URL(app.page.target.url).origin;
      assert.equal(new URL(popout.target.url).origin, mainOrigin);
      popout.close();

      await other.focus();
      assert.equal(await focusedWindow(xvfb.display), other.id);
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      await waitForWindows(xvfb.display, 'TX Log', 1);
      const deadline = Date.now() + 5000;
      while ((await focusedWindow(xvfb.display)) !== popoutId && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(await focusedWindow(xvfb.display), popoutId, 'the existing window took the focus');
      assert.equal((await popoutTargets(app.host.debugPort)).length, 1, 'not re-created or duplicated');
    } finally {
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });

  test('closes on hide_txlog_popout; hiding without a window answers null', async () => {
    const app = await launch();
    try {
      assert.deepEqual(await app.page.invoke('hide_txlog_popout'), { ok: true, value: null });
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      await waitForWindows(xvfb.display, 'TX Log', 1);
      assert.deepEqual(await app.page.invoke('hide_txlog_popout'), { ok: true, value: null });
      await waitForWindows(xvfb.display, 'TX Log', 0);
      assert.deepEqual(await app.page.invoke('hide_txlog_popout'), { ok: true, value: null });
      assert.equal(app.host.exitCode, undefined, 'the program keeps running with its main window');
      // It can be opened again afterwards.
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      await waitForWindows(xvfb.display, 'TX Log', 1);
    } finally {
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });

  test('a show while the window is closing leaves an open window', async () => {
    const app = await launch();
    try {
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      await waitForWindows(xvfb.display, 'TX Log', 1);
      // The page takes its time to let go, so the close is still going when the show comes.
      const popout = await CdpPage.connect(app.host.debugPort, isPopoutPage);
      await popout.evaluate(
        "addEventListener('beforeunload', () => { for (const end = Date.now() + 1500; Date.now() < end;); }); true");
      popout.close();
      assert.deepEqual(await app.page.invoke('hide_txlog_popout'), { ok: true, value: null });
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
      // Past the closing window's grace time: one TX Log window is open, with its page.
      await new Promise((r) => setTimeout(r, 3000));
      assert.equal((await waitForWindows(xvfb.display, 'TX Log', 1)).length, 1);
      assert.equal((await popoutTargets(app.host.debugPort)).length, 1);
    } finally {
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });

  test('two calls at once leave exactly one window', async () => {
    const app = await launch();
    try {
      await app.page.waitFor('typeof window.__VELLICOR__ === "object"');
      const answers = await app.page.evaluate(
        "Promise.all([1, 2].map(() => window.__VELLICOR__.core.invoke('show_txlog_popout')" +
          '.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))))',
      );
      // One call opens the window; the other finds it or loses the creation race to it.
      const opened = { ok: true, value: null };
      const lostRace = { ok: false, error: 'a window with label `txlog-popout` already exists' };
      const is = (expected) => (answer) => util.isDeepStrictEqual(answer, expected);
      assert.ok(answers.some(is(opened)), JSON.stringify(answers));
      assert.ok(answers.every((a) => is(opened)(a) || is(lostRace)(a)), JSON.stringify(answers));
      await waitForWindows(xvfb.display, 'TX Log', 1);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await waitForWindows(xvfb.display, 'TX Log', 1)).length, 1);
    } finally {
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });

  test('closing the main window takes the TX-log window with it and ends the program', async () => {
    const app = await launch();
    assert.deepEqual(await app.page.invoke('show_txlog_popout'), { ok: true, value: null });
    await waitForWindows(xvfb.display, 'TX Log', 1);
    // An open TX-log window left behind would keep the program running.
    await closeMainWindowAndWait(xvfb.display, app);
    assert.deepEqual(await waitForWindows(xvfb.display, 'TX Log', 0), []);
  });
});
