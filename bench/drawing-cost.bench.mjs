// What the real program costs on a busy board, state by state, on both drawing paths. The program
// under Xvfb signs in at the stand-in server (the view tests' busy board) and is taken through the
// states a dispatcher's shift holds; each is held for a while, then measured for 20 s: the CPU time
// of every process of the program by kind, as % of one core, and their PSS. It runs once as the
// program chooses its drawing path and once forced onto the other one, so the two stand side by
// side. Prints figures, asserts nothing.
//
//   node bench/drawing-cost.bench.mjs [--seconds=20] [--states=rest,talking] [--paths=software,gpu]
//     [--force-by=engine]   forces a path by the engine's own switches, for a program that predates
//                           VELLICOR_DRAWING (VP_BUILD_DIR names its build)
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CdpPage, closeMainWindowAndWait, programPath, removeDir, startXvfb, tempDir } from '../tests/integration/lib/host-harness.mjs';
import { launchSignedIn } from '../tests/integration/lib/signed-in-console.mjs';
import { startOtherWindow, xdotool } from '../tests/integration/lib/x11-tools.mjs';
import {
  calmBoard, card, clearToasts, click, clickOn, startStagingStandIn, toastCards,
} from '../tests/integration/lib/view-states.mjs';
import { cpuShares, processTimes, treePss } from './processCost.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const distDir = path.join(process.env.VP_BUILD_DIR ?? path.join(repoRoot, 'build'), 'dist');
const options = Object.fromEntries(process.argv.slice(2).map((a) => a.replace(/^--/, '').split('=')));
const SECONDS = Number(options.seconds ?? 20);
// Long enough for what a state starts (a card's fold, a toast's entry, the first voice) to be over.
const SETTLE_MS = 3000;
// The engine keeps its audio output working for about 30 s after the last sound, and the console
// keeps the microphone that long after a transmission: each state is measured once what came
// before it has gone quiet, as it is when it lasts.
const QUIET_MAX_MS = 45000;

if (!existsSync(programPath) || !existsSync(path.join(distDir, 'index.html'))) {
  console.log(`drawing cost bench: no built program at ${programPath}, skipped`);
  process.exit(0);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const JOINED = '154.755';
const SCANNED = '453.5';

/** Each state: what starts it, the page condition that shows it, and what ends it. */
function boardStates({ page, standIn, display, host }) {
  const control = (name, body) => standIn.control(name, body);
  // Voice for longer than any state lasts.
  const talk = async (serverId, frequency) => {
    await control('talk', { serverId, frequency, state: true });
    await control('voice-feed', { serverId, frequency, seconds: SECONDS + SETTLE_MS / 1000 + 10 });
  };
  const stopTalking = async (serverId, frequency) => {
    await control('voice-feed-stop');
    await control('talk', { serverId, frequency, state: false });
  };
  const talkerShown = (serverId, frequency) => `!!document.querySelector('${card(frequency)} [data-user-id="${serverId}"][data-transmitting="true"]')`;
  let popout;
  return [
    { name: 'rest', title: 'at rest', shown: 'document.querySelectorAll(".zone-column").length === 3' },
    {
      name: 'talking', title: 'one player talking',
      enter: () => talk(7, JOINED), shown: talkerShown(7, JOINED), leave: () => stopTalking(7, JOINED),
    },
    {
      name: 'two-talking', title: 'two talking, one scanned',
      async enter() {
        await page.waitFor(click(card(SCANNED), 'Scan channel'));
        await talk(7, JOINED);
        await talk(52, SCANNED);
      },
      shown: `${talkerShown(7, JOINED)} && ${talkerShown(52, SCANNED)}`,
      async leave() {
        await control('voice-feed-stop');
        await control('talk', { serverId: 7, frequency: JOINED, state: false });
        await control('talk', { serverId: 52, frequency: SCANNED, state: false });
        await page.waitFor(click(card(SCANNED), 'Stop scanning'));
      },
    },
    {
      name: 'transmitting', title: 'transmitting',
      // The global key, held while another window has the focus.
      async enter() {
        const other = await startOtherWindow(display);
        await other.focus();
        this.other = other;
        await xdotool(display, 'keydown', 't');
      },
      shown: 'document.querySelector("header button[aria-pressed]")?.getAttribute("aria-pressed") === "true"',
      async leave() {
        await xdotool(display, 'keyup', 't');
        await this.other.stop();
        await page.waitFor('document.querySelector("header button[aria-pressed]")?.getAttribute("aria-pressed") === "false"');
      },
    },
    {
      name: 'panic', title: 'a player in panic',
      enter: () => control('set', { panicStatus: { '453.75': [53] } }),
      shown: `!!document.querySelector('${card('453.75')} [data-panic="true"]')`,
      async leave() {
        await control('set', { panicStatus: {} });
        await page.waitFor('document.querySelectorAll("[data-panic=\\"true\\"]").length === 0');
        await clearToasts(page);
      },
    },
    {
      name: 'alert', title: 'collapsed card, alert',
      async enter() {
        await page.waitFor(clickOn(`${card(SCANNED)} button[aria-expanded="true"]`));
        await control('set', { activeAlerts: { [SCANNED]: { name: 'Signal 100' } } });
      },
      shown: `!!document.querySelector('${card(SCANNED)}.alert-border-pulse')`,
      async leave() {
        await control('set', { activeAlerts: {} });
        await page.waitFor(`!document.querySelector('${card(SCANNED)}.alert-border-pulse')`);
        await page.waitFor(clickOn(`${card(SCANNED)} button[aria-expanded="false"]`));
        await clearToasts(page);
      },
    },
    {
      name: 'toasts', title: 'three toasts',
      // Under the pointer the toasts stay for the whole measurement, as they do while a dispatcher reads them.
      async enter() {
        for (const message of ['All units, stand by for traffic', 'Tone on Dispatch 1', 'Signal 100 on Dispatch 1']) {
          await control('emit', { event: 'dispatchNotification', payload: { type: 'broadcast_alert', message } });
        }
        await page.waitFor(`document.querySelectorAll('${toastCards}').length === 3`);
        const box = await page.evaluate(`(() => { const b = document.querySelector('${toastCards}').getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()`);
        const [id] = await xdotool(display, 'search', '--name', '^Vellicor Panel');
        await xdotool(display, 'mousemove', '--window', id, String(Math.round(box.x)), String(Math.round(box.y)));
      },
      shown: `document.querySelectorAll('${toastCards}').length === 3`,
      async leave() {
        await xdotool(display, 'mousemove', '1599', '999');
        await clearToasts(page);
      },
    },
    {
      name: 'popout', title: 'TX log in its window, live',
      async enter() {
        await talk(12, JOINED);
        await page.waitFor(click('[data-txlog-panel]', 'Pop out TX Log'));
        popout = await CdpPage.connect(host.debugPort, (url) => url.includes('popout=txlog'));
      },
      shown: talkerShown(12, JOINED),
      async ready() {
        await popout.waitFor('!!document.querySelector(\'[data-txlog-entry][data-live="true"]\')');
      },
      async leave() {
        await stopTalking(12, JOINED);
        popout.close();
      },
    },
  ];
}

function drawingEnv(drawing) {
  if (drawing === undefined) return {};
  if (options['force-by'] !== 'engine') return { VELLICOR_DRAWING: drawing };
  return drawing === 'software' ? { QT_QUICK_BACKEND: 'software', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' } : {};
}

/** Waits until the program's audio service has used no CPU for a second (or QUIET_MAX_MS). */
async function untilQuiet(pid) {
  const audioTicks = () => [...processTimes(pid).values()].filter((p) => p.kind.startsWith('utility audio')).reduce((n, p) => n + p.ticks, 0);
  const deadline = Date.now() + QUIET_MAX_MS;
  let last = audioTicks();
  while (Date.now() < deadline) {
    await sleep(1000);
    const now = audioTicks();
    if (now === last) return;
    last = now;
  }
}

/** One program on `drawing` ("software" or "gpu"): the figures of each state. */
async function measurePath(drawing, wanted) {
  const scratch = tempDir('vp-drawing-bench-');
  const standIn = await startStagingStandIn(distDir);
  await standIn.control('set', calmBoard);
  const xvfb = await startXvfb();
  let app;
  const rows = [];
  try {
    await xdotool(xvfb.display, 'mousemove', '1599', '999');
    app = await launchSignedIn({
      display: xvfb.display, dataHome: scratch, standIn, micTone: { freq: 440, ms: 4000, amplitude: 0.3 }, tapOutputs: false,
      env: drawingEnv(drawing),
    });
    const choice = app.host.lines.find((l) => l.startsWith('Drawing'));
    await app.page.waitFor('document.querySelectorAll(".zone-column").length === 3', 20000);
    await clearToasts(app.page);
    const pid = app.host.proc.pid;
    await untilQuiet(pid);
    const states = boardStates({ page: app.page, standIn, display: xvfb.display, host: app.host });
    for (const state of states.filter((s) => wanted.includes(s.name))) {
      await state.enter?.();
      await app.page.waitFor(state.shown, 20000);
      await state.ready?.();
      await sleep(SETTLE_MS);
      const before = processTimes(pid);
      await sleep(SECONDS * 1000);
      const shares = cpuShares(before, processTimes(pid), SECONDS);
      rows.push({ state: state.title, shares, pss: treePss(pid) });
      await state.leave?.();
      await untilQuiet(pid);
    }
    return { choice, rows };
  } finally {
    if (app) await closeMainWindowAndWait(xvfb.display, app);
    await xvfb.stop();
    await standIn.close();
    removeDir(scratch);
  }
}

function formatTable(header, lines) {
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const format = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  return [format(header), ...lines.map(format)].map((line) => `  ${line}`).join('\n');
}

/** One path's figures by process kind; kinds that used nothing in any state are left out. */
function pathTable(title, { choice, rows }) {
  const others = [...new Set(rows.flatMap((r) => Object.keys(r.shares)))].filter((k) => !['all', 'program', 'renderer'].includes(k));
  const kinds = ['all', 'program', 'renderer', ...others.filter((k) => rows.some((r) => r.shares[k] >= 0.05))];
  const lines = rows.map((r) => [r.state, ...kinds.map((k) => (r.shares[k] ?? 0).toFixed(1)), r.pss.toFixed(0)]);
  return `${title}\n  ${choice ?? '(no choice line)'}\n${formatTable(['state', ...kinds, 'PSS MB'], lines)}`;
}

/** All processes and PSS of each path, state by state, side by side. */
function sideBySide(results) {
  const header = ['state', ...results.map((r) => `${r.path} %`), ...results.map((r) => `${r.path} MB`)];
  const lines = results[0].rows.map((row, i) => [
    row.state, ...results.map((r) => r.rows[i]?.shares.all.toFixed(1) ?? '-'), ...results.map((r) => r.rows[i]?.pss.toFixed(0) ?? '-'),
  ]);
  return `side by side: all processes, % of one core, and PSS\n${formatTable(header, lines)}`;
}

const allStates = ['rest', 'talking', 'two-talking', 'transmitting', 'panic', 'alert', 'toasts', 'popout'];
const wanted = options.states ? options.states.split(',') : allStates;
// As the program chooses, then forced onto the other path.
const paths = options.paths ? options.paths.split(',') : [undefined, 'other'];
console.log(`% of one core over ${SECONDS} s per state, by process kind; PSS of all the program's processes`);
const results = [];
for (const drawing of paths) {
  const chosen = results[0]?.path;
  const forced = drawing === 'other' ? (chosen === 'software' ? 'gpu' : 'software') : drawing;
  const result = await measurePath(forced, wanted);
  const path = forced ?? (/^Drawing in software/.test(result.choice ?? '') ? 'software' : 'gpu');
  results.push({ ...result, path });
  console.log(pathTable(forced === undefined ? `as the program chooses (${path})` : `forced: ${forced}`, result));
}
if (results.length > 1) console.log(sideBySide(results));
