// The console's views as the program shows them, in its own engine, against the same views in
// Debian's Chromium: each state of the board and its dialogs staged in every theme in both, every
// visible text read for its contrast and the looks of the elements each state changes compared.
// Pictures of every state (and crops of the parts that show colour and movement best) are kept
// in tests/output/program-views/: the program's at the top, Chromium's under chromium/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startDispatchServer } from '../dispatch-server/server.mjs';
import {
  CdpPage, buildDir, closeMainWindowAndWait, launchHost, listTargets, programPath, removeDir, startXvfb, tempDir,
} from './lib/host-harness.mjs';
import { plantHostSettings } from './lib/signed-in-console.mjs';
import { xdotool } from './lib/x11-tools.mjs';
import { probeExpression } from './lib/view-probe.mjs';
import { contrastFigures, differences } from './lib/view-compare.mjs';
import { stageTheme, themes } from './lib/view-states.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const outputDir = path.join(repo, 'tests', 'output', 'program-views');
const distDir = path.join(buildDir, 'dist');
// Named with its major version once it runs.
let REFERENCE = 'Chromium';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let xvfb;
let dataHome;
let browser;
const standIns = [];

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  assert.ok(existsSync(path.join(distDir, 'index.html')), `no built console in ${distDir}`);
  mkdirSync(path.join(outputDir, 'chromium'), { recursive: true });
  xvfb = await startXvfb();
  // Away from the program's window, which would otherwise show the hover look under it.
  await xdotool(xvfb.display, 'mousemove', '1599', '999');
  dataHome = tempDir('vp-views-');
});

after(async () => {
  await browser?.close();
  await Promise.all(standIns.map((s) => s.close()));
  await xvfb?.stop();
  if (dataHome) removeDir(dataHome);
});

/** A stand-in server of its own for each engine, so that neither console shows on the other's board. */
async function standIn() {
  const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
  standIns.push(server);
  return {
    url: server.url,
    async control(name, body = {}) {
      const res = await fetch(`${server.url}/__control/${name}`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`control ${name}: ${res.status} ${await res.text()}`);
    },
  };
}

async function pollUntil(evaluate, expression, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await evaluate(expression);
      if (value) return value;
    } catch {
      // Between documents.
    }
    if (Date.now() > deadline) throw new Error(`never satisfied within ${timeoutMs} ms: ${expression.slice(0, 300)}`);
    await sleep(50);
  }
}

// The union of the boxes of what `selector` matches, with a margin, inside the window.
const cropBox = (selector) => `(() => {
  const boxes = [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.getBoundingClientRect()).filter((b) => b.width > 0);
  if (!boxes.length) return null;
  const x = Math.max(0, Math.min(...boxes.map((b) => b.left)) - 8), y = Math.max(0, Math.min(...boxes.map((b) => b.top)) - 8);
  return { x, y, width: Math.min(innerWidth, Math.max(...boxes.map((b) => b.right)) + 8) - x, height: Math.min(innerHeight, Math.max(...boxes.map((b) => b.bottom)) + 8) - y };
})()`;

function programDriver(app) {
  const wrap = (page, name) => ({
    name,
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => page.evaluate(e), expression, timeoutMs),
    async screenshot(file, clip) {
      const { data } = await page.send('Page.captureScreenshot', { format: 'png', ...(clip ? { clip: { ...clip, scale: 1 } } : {}) });
      writeFileSync(file, Buffer.from(data, 'base64'));
    },
  });
  const isPopout = (url) => url.includes('popout=txlog');
  return {
    ...wrap(app.page, 'the program'),
    async reload() {
      await app.page.evaluate('window.__reloading = true, location.reload(), true');
      await pollUntil((e) => app.page.evaluate(e), '!window.__reloading && document.readyState === "complete"', 20000);
    },
    async openPopout() {
      const page = await CdpPage.connect(app.host.debugPort, isPopout);
      return { ...wrap(page, 'the program\'s TX-log window'), page };
    },
    async closePopout(popout) {
      popout.page.close();
      const answer = await app.page.invoke('hide_txlog_popout');
      assert.equal(answer.ok, true, JSON.stringify(answer));
      await pollUntil(async () => !(await listTargets(app.host.debugPort)).some((t) => isPopout(t.url)), 'gone', 10000);
    },
  };
}

// What the program's bridge gives the page, in the browser: the views then show as in the host
// (the update button, no microphone warning, the TX-log window asked of the host).
const hostBridgeStandIn = (endpoint) => `window.__VELLICOR__ = {
  core: {
    invoke: async (command) => {
      if (command === 'get_settings') return { endpoint: ${JSON.stringify(endpoint)}, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true };
      if (command === 'check_for_update') return new Promise(() => {});
      return null;
    },
  },
  event: { listen: async () => () => {} },
};`;

async function chromiumDriver(server, viewport, popoutViewport) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(hostBridgeStandIn(server.url));
  const wrap = (page, name) => ({
    name,
    evaluate: (expression) => page.evaluate(expression),
    waitFor: (expression, timeoutMs) => pollUntil((e) => page.evaluate(e), expression, timeoutMs),
    screenshot: (file, clip) => page.screenshot({ path: file, ...(clip ? { clip } : {}) }),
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
      return { ...wrap(popout, `${REFERENCE}'s TX-log window`), page: popout };
    },
    closePopout: (popout) => popout.page.close({ runBeforeUnload: true }),
  };
}

/** Stages every theme on `driver`, probing and picturing each state into `readings`. */
async function walk(driver, server, readings, pictures) {
  for (const theme of themes) {
    await stageTheme(driver, server, theme, async ({ state, roots, crops, driver: on }) => {
      readings.set(`${theme} / ${state}`, await on.evaluate(probeExpression(roots)));
      await on.screenshot(path.join(pictures, `${theme}-${state}.png`));
      for (const [name, selector] of Object.entries(crops)) {
        const clip = await on.evaluate(cropBox(selector));
        assert.ok(clip, `${theme} / ${state}: nothing to picture for ${name} (${selector})`);
        await on.screenshot(path.join(pictures, `${theme}-${name}.png`), clip);
      }
    });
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
  const programServer = await standIn();
  const referenceServer = await standIn();
  plantHostSettings(dataHome, {
    endpoint: programServer.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0,
  });
  const app = await launchHost({
    display: xvfb.display, dataHome, env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
  });
  try {
    const program = programDriver(app);
    await program.waitFor('!!document.querySelector("input[name=nac]")', 20000);
    const [width, height] = await program.evaluate('[innerWidth, innerHeight]');
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      // The switches of tests/e2e/playwright.config.ts.
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--no-first-run', '--disable-sync', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    });
    REFERENCE = `Chromium ${browser.version().split('.')[0]}`;
    const reference = await chromiumDriver(referenceServer, { width, height }, { width: 360, height: 700 });
    const programReadings = new Map();
    const referenceReadings = new Map();
    await Promise.all([
      walk(program, programServer, programReadings, outputDir),
      walk(reference, referenceServer, referenceReadings, path.join(outputDir, 'chromium')),
    ]);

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
  } finally {
    await closeMainWindowAndWait(xvfb.display, app);
  }
});
