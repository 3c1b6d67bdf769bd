// How the real program draws. Under Xvfb the only OpenGL is Mesa's software rasterizer, so the
// program chooses the software path by itself; what its windows show is read back from the X
// server (not the page's own capture, which the engine makes whether or not the window is drawn)
// and must be the page: the signed-in board, a dialog over it, and the TX-log window. Forced onto
// the GPU path it draws the same board. Pictures in tests/output/drawing/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CdpPage, buildDir, closeMainWindowAndWait, engineCall, programTestFrame } from './lib/host-harness.mjs';
import { rgbOfPng } from './lib/rgb-picture.mjs';
import { launchSignedIn, until } from './lib/signed-in-console.mjs';
import { calmBoard, click, shownDialogs, startStagingStandIn } from './lib/view-states.mjs';
import { waitForWindows, windowPicture } from './lib/x11-tools.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const outputDir = path.join(repo, 'tests', 'output', 'drawing');
const frame = programTestFrame('vp-drawing-');
let standIn;

before(async () => {
  mkdirSync(outputDir, { recursive: true });
  standIn = await startStagingStandIn(path.join(buildDir, 'dist'));
  await standIn.control('set', calmBoard);
});
after(() => standIn?.close());

/** The page's own picture of itself, as { width, height, rgb }. */
async function pageCapture(page) {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  return rgbOfPng(Buffer.from(data, 'base64'));
}

function writePpm(file, { width, height, rgb }) {
  writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
}

/**
 * How the window's picture differs from the page's: the share of pixels off by more than 24 in a
 * channel, and how many distinct colours the window shows (an empty window shows one or two).
 */
function comparePictures(screen, page) {
  assert.deepEqual([screen.width, screen.height], [page.width, page.height], 'the window is as large as its page');
  let off = 0;
  const colours = new Set();
  for (let i = 0; i < screen.rgb.length; i += 3) {
    if ([0, 1, 2].some((c) => Math.abs(screen.rgb[i + c] - page.rgb[i + c]) > 24)) off += 1;
    colours.add((screen.rgb[i] << 16) | (screen.rgb[i + 1] << 8) | screen.rgb[i + 2]);
  }
  return { offShare: off / (screen.rgb.length / 3), colours: colours.size };
}

/**
 * The window titled `title` shows what its page drew, and that is more than an empty frame. Page
 * and window are pictured until two readings agree, as a status answer may change the board
 * between them.
 */
async function assertWindowShowsPage(page, title, name) {
  const [id] = await waitForWindows(frame.display, title, 1);
  let figures;
  await until(async () => {
    const screen = await windowPicture(frame.display, id);
    const own = await pageCapture(page);
    writePpm(path.join(outputDir, `${name}-screen.ppm`), screen);
    writePpm(path.join(outputDir, `${name}-page.ppm`), own);
    figures = comparePictures(screen, own);
    return figures.offShare < 0.01;
  }, 15000, `${name}: the window shows its page`).catch(() => {
    assert.fail(`${name}: ${(figures.offShare * 100).toFixed(1)} % of the window's pixels differ from its page (pictures in ${outputDir})`);
  });
  assert.ok(figures.colours >= 50, `${name}: the window shows ${figures.colours} colours, not a board`);
}

/** The engine's own word on its OpenGL ("disabled_off" once its GPU is switched off; chrome://gpu). */
async function engineOpenGl(app) {
  const { gpu } = await engineCall(app.host.debugPort, 'SystemInfo.getInfo');
  return gpu.featureStatus.opengl;
}

async function signedIn(env = {}) {
  const app = await launchSignedIn({ display: frame.display, dataHome: frame.newDataHome(), standIn, micTone: { freq: 440, ms: 1000, amplitude: 0.1 }, tapOutputs: false, env });
  await app.page.waitFor('document.querySelectorAll(".zone-column").length === 3', 20000);
  // The toasts of the start-up close by themselves; the board is pictured without them.
  await app.page.waitFor('document.querySelectorAll(\'[data-scope="toast"][data-part="root"]\').length === 0', 20000);
  return app;
}

describe('drawing', () => {
  test('on a software OpenGL the program draws in software: the board, a dialog and the TX-log window', { timeout: 120_000 }, async () => {
    const app = await signedIn();
    try {
      const line = app.host.lines.find((l) => l.startsWith('Drawing'));
      assert.match(line ?? '', /^Drawing in software: the OpenGL renderer is .+, a software rasterizer/, app.host.describe());
      assert.match(await engineOpenGl(app), /^disabled/, 'the engine composites without its GPU');
      const title = 'Vellicor Panel';
      await assertWindowShowsPage(app.page, title, 'board');

      await app.page.waitFor(click('header', 'Settings'));
      await app.page.waitFor(`${shownDialogs} === 1 && document.getAnimations().every((a) => a.playState !== 'running')`);
      await assertWindowShowsPage(app.page, title, 'settings-dialog');
      await app.page.waitFor(click('[role=dialog]', 'Close'));
      await app.page.waitFor(`${shownDialogs} === 0`);

      // The log window with an entry: one that has ended, so that it holds still.
      await standIn.control('talk', { serverId: 7, frequency: 154.755, state: true });
      await standIn.control('talk', { serverId: 7, frequency: 154.755, state: false });
      await app.page.waitFor('!!document.querySelector(\'[data-txlog-entry][data-live="false"]\')');
      await app.page.waitFor(click('[data-txlog-panel]', 'Pop out TX Log'));
      const popout = await CdpPage.connect(app.host.debugPort, (url) => url.includes('popout=txlog'));
      await popout.waitFor('!!document.querySelector("[data-txlog-entry]")');
      await assertWindowShowsPage(popout, 'TX Log', 'txlog-window');
      popout.close();
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });

  test('VELLICOR_DRAWING=gpu keeps the GPU path, which draws the same board', { timeout: 90_000 }, async () => {
    const app = await signedIn({ VELLICOR_DRAWING: 'gpu' });
    try {
      assert.ok(app.host.lines.includes('Drawing with OpenGL on the GPU, as VELLICOR_DRAWING=gpu asks'), app.host.describe());
      assert.doesNotMatch(await engineOpenGl(app), /^disabled/, 'the engine keeps its GPU');
      await assertWindowShowsPage(app.page, 'Vellicor Panel', 'board-gpu');
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});
