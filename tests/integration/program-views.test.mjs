// The console's views as the program shows them, in its own engine, against the same views in
// Debian's Chromium: each state of the board and its dialogs staged in every theme in both, every
// visible text read for its contrast and the looks of the elements each state changes compared.
// Pictures of every state (and crops of the parts that show colour and movement best) are kept
// in tests/output/program-views/: the program's at the top, Chromium's under chromium/.
// The themes run side by side, each with a program (on an X server of its own), a Chromium page
// and two stand-ins of its own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import {
  CdpPage, buildDir, closeMainWindowAndWait, launchHost, programPath, removeDir, startXvfb, tempDir,
} from './lib/host-harness.mjs';
import { plantHostSettings } from './lib/signed-in-console.mjs';
import { xdotool } from './lib/x11-tools.mjs';
import { holdEndlessAnimationsSource } from './lib/endless-animations.mjs';
import { probeExpression } from './lib/view-probe.mjs';
import { contrastFigures, differences } from './lib/view-compare.mjs';
import { hostBridgeStandIn, launchReferenceChromium, pollUntil } from './lib/reference-chromium.mjs';
import { boxAround, stageTheme, startStagingStandIn, themes } from './lib/view-states.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const outputDir = path.join(repo, 'tests', 'output', 'program-views');
const distDir = path.join(buildDir, 'dist');
// Named with its major version once it runs.
let REFERENCE = 'Chromium';

const standIns = [];

before(() => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  assert.ok(existsSync(path.join(distDir, 'index.html')), `no built console in ${distDir}`);
  mkdirSync(path.join(outputDir, 'chromium'), { recursive: true });
});

after(async () => {
  await Promise.all(standIns.map((s) => s.close()));
});

async function standIn() {
  const server = await startStagingStandIn(distDir);
  standIns.push(server);
  return server;
}

async function programDriver(app) {
  const wrap = (page, name) => ({
    name,
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => page.evaluate(e), expression, timeoutMs),
    async picture() {
      const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
      return Buffer.from(data, 'base64');
    },
  });
  await app.page.send('Page.enable');
  // Xvfb has no window manager to give the window focus, which a dispatcher's window has (and the
  // headless browser's page too): without it no field or button ever matches :focus-visible.
  await app.page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  await app.page.send('Page.addScriptToEvaluateOnNewDocument', { source: holdEndlessAnimationsSource });
  return {
    ...wrap(app.page, 'the program'),
    async reload() {
      await app.page.evaluate('window.__reloading = true, location.reload(), true');
      await pollUntil((e) => app.page.evaluate(e), '!window.__reloading && document.readyState === "complete"', 20000);
    },
    async openPopout() {
      const page = await CdpPage.connect(app.host.debugPort, (url) => url.includes('popout=txlog'));
      // Its page has loaded by the time it is listed.
      await page.evaluate(holdEndlessAnimationsSource);
      return wrap(page, 'the program\'s TX-log window');
    },
  };
}

// A browser for each theme: pages of one browser share its compositor, which would take their
// pictures one after another.
async function chromiumDriver(server, viewport, popoutViewport) {
  const browser = await launchReferenceChromium();
  REFERENCE = `Chromium ${browser.version().split('.')[0]}`;
  const context = await browser.newContext({ viewport });
  await context.addInitScript(hostBridgeStandIn(server.url));
  await context.addInitScript(holdEndlessAnimationsSource);
  const wrap = (page, name) => ({
    name,
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => page.evaluate(e), expression, timeoutMs),
    picture: () => page.screenshot(),
  });
  const page = await context.newPage();
  await page.goto(server.url);
  return {
    ...wrap(page, REFERENCE),
    reload: () => page.reload(),
    async openPopout() {
      const popout = await context.newPage();
      await popout.setViewportSize(popoutViewport);
      await popout.goto(`${server.url}/index.html?popout=txlog`);
      return wrap(popout, `${REFERENCE}'s TX-log window`);
    },
    close: () => browser.close(),
  };
}

// Every animation that ends taken to its end (the endless ones are held at their start), as the
// probe reads the page, and a frame drawn since if that changed anything.
const stillFrame = `(() => {
  let changed = false;
  for (const animation of document.getAnimations()) {
    try {
      if (animation.effect?.getComputedTiming().iterations === Infinity || animation.playState === 'finished') continue;
      animation.finish();
      changed = true;
    } catch {
      // An animation whose element went away meanwhile.
    }
  }
  return changed ? new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(true)))) : true;
})()`;

/** The part `clip` (CSS pixels) of `picture` (a PNG file of a window `width` CSS pixels wide) written to `file`. */
function writeCrop({ picture, clip, width: cssWidth, file }) {
  const whole = PNG.sync.read(picture);
  const scale = whole.width / cssWidth;
  const x = Math.floor(clip.x * scale);
  const y = Math.floor(clip.y * scale);
  const width = Math.min(whole.width, Math.ceil((clip.x + clip.width) * scale)) - x;
  const height = Math.min(whole.height, Math.ceil((clip.y + clip.height) * scale)) - y;
  const part = new PNG({ width, height });
  PNG.bitblt(whole, part, x, y, width, height, 0, 0);
  writeFileSync(file, PNG.sync.write(part));
}

/**
 * Stages `theme` on `driver`, probing and picturing each state: the readings by state, and the
 * crops to cut from the pictures once both engines are through ({ picture, clip, width, file }).
 */
async function walk(driver, server, theme, pictures) {
  const readings = new Map();
  const crops = [];
  await stageTheme(driver, server, theme, async ({ state, roots, crops: parts, driver: on }) => {
    await on.evaluate(stillFrame);
    // The page holds still now: the engine draws the picture while its page runs the probe.
    const [reading, picture] = await Promise.all([on.evaluate(probeExpression(roots)), on.picture()]);
    readings.set(`${theme} / ${state}`, reading);
    writeFileSync(path.join(pictures, `${theme}-${state}.png`), picture);
    // Cut from the picture of the state: the same moment, and a capture (a whole redraw) fewer.
    for (const [name, selector] of Object.entries(parts)) {
      const clip = await on.evaluate(boxAround(selector, 8));
      assert.ok(clip, `${theme} / ${state}: nothing to picture for ${name} (${selector})`);
      crops.push({ picture, clip, width: await on.evaluate('innerWidth'), file: path.join(pictures, `${theme}-${name}.png`) });
    }
  });
  return { readings, crops };
}

/** One theme in a program of its own and in a Chromium page: { program, reference } readings. */
async function stageInBoth(theme) {
  const xvfb = await startXvfb();
  const dataHome = tempDir('vp-views-');
  let app;
  let reference;
  try {
    // Away from the program's window, which would otherwise show the hover look under it.
    await xdotool(xvfb.display, 'mousemove', '1599', '999');
    const programServer = await standIn();
    const referenceServer = await standIn();
    plantHostSettings(dataHome, {
      endpoint: programServer.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0,
    });
    app = await launchHost({
      display: xvfb.display, dataHome, env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
    });
    const program = await programDriver(app);
    await program.waitFor('!!document.querySelector("input[name=nac]")', 20000);
    const [width, height] = await program.evaluate('[innerWidth, innerHeight]');
    reference = await chromiumDriver(referenceServer, { width, height }, { width: 360, height: 700 });
    const [programWalk, referenceWalk] = await Promise.all([
      walk(program, programServer, theme, outputDir),
      walk(reference, referenceServer, theme, path.join(outputDir, 'chromium')),
    ]);
    return { program: programWalk, reference: referenceWalk };
  } finally {
    await reference?.close();
    if (app) await closeMainWindowAndWait(xvfb.display, app);
    await xvfb.stop();
    removeDir(dataHome);
  }
}

function figuresTable(program, reference) {
  const rows = [['theme', 'engine', 'texts', 'under 2:1', 'under 3:1', 'distinct under 2', 'distinct under 3']];
  for (const theme of [...themes, 'all']) {
    for (const [engine, readings] of [['program', program], [REFERENCE, reference]]) {
      const f = contrastFigures([...readings].filter(([k]) => theme === 'all' || k.startsWith(`${theme} /`)).map(([, r]) => r));
      rows.push([theme, engine, f.texts, f.under2.readings, f.under3.readings, f.under2.distinct, f.under3.distinct]);
    }
  }
  return rows.map((r) => r.map(String).map((c, i) => c.padEnd(i < 2 ? 14 : 10)).join(' ')).join('\n');
}

test('every view in every theme reads and looks in the program as in Chromium', { timeout: 900_000 }, async () => {
  // Every theme ends, also when one fails, before the browser and the stand-ins go.
  const outcomes = await Promise.allSettled(themes.map(stageInBoth));
  const failed = outcomes.find((o) => o.status === 'rejected');
  if (failed) throw failed.reason;
  const byTheme = outcomes.map((o) => o.value);
  // Cut after the walks, where decoding the pictures holds up no engine waiting for its next step.
  byTheme.flatMap((t) => [...t.program.crops, ...t.reference.crops]).forEach(writeCrop);
  // In the order of the themes and their states, whichever finished first.
  const programReadings = new Map(byTheme.flatMap((t) => [...t.program.readings]));
  const referenceReadings = new Map(byTheme.flatMap((t) => [...t.reference.readings]));

  const faults = [];
  for (const [state, readings] of programReadings) {
    for (const line of differences(readings, referenceReadings.get(state), REFERENCE)) faults.push(`${state}: ${line}`);
  }
  const table = figuresTable(programReadings, referenceReadings);
  writeFileSync(path.join(outputDir, 'figures.txt'), `${table}\n`);
  writeFileSync(path.join(outputDir, 'faults.txt'), faults.join('\n') + '\n');
  writeFileSync(path.join(outputDir, 'readings.json'), JSON.stringify({ program: Object.fromEntries(programReadings), [REFERENCE]: Object.fromEntries(referenceReadings) }));
  console.log(`Contrast of the visible texts over ${programReadings.size} states:\n${table}`);
  const shown = faults.slice(0, 150).join('\n');
  assert.equal(faults.length, 0,
    `${faults.length} differences (all in tests/output/program-views/faults.txt):\n${shown}${faults.length > 150 ? '\n...' : ''}`);
});
