// The whole console page in Chromium, signed in at the stand-in server, against what a faulty or
// hostile server sends: one channelState naming 100,000 speakers, and floods of 10,000 tones and
// of 10,000 talk toggles within 10 s. For each: the page's longest task (the longest stall of its
// event loop), its blocked time (the part of each stall beyond 50 ms), and whether the realtime
// link held (the same link is still up a full server ping cycle later, with no new one).
//
//   node bench/hostile-server.bench.mjs [dist folder]   (default: the build's dist)
import { existsSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { launchBenchBrowser } from './benchBrowser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(process.argv[2] ?? path.join(process.env.VP_BUILD_DIR ?? path.join(here, '../build'), 'dist'));
if (!existsSync(path.join(distDir, 'index.html'))) throw new Error(`no built console in ${distDir}`);
// Socket.IO's server pings every 25 s and drops a client that has not answered 20 s later.
const PING_CYCLE_MS = 46_000;
const FLOOD_COUNT = 10_000;
const FLOOD_MS = 10_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's event loop is sampled every 50 ms; a longer gap between samples is a task that
// held it. Gaps are handed to the benchmark as they end, so a page reload loses none of them.
const reportStalls = () => {
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    if (now - last > 100) window.__stall(now - last - 50);
    last = now;
  }, 50);
};

async function signedInPage(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const seen = { tasks: [], loads: 0 };
  page.on('pageerror', (e) => console.log('  page error:', e.message));
  page.on('load', () => (seen.loads += 1));
  await page.exposeFunction('__stall', (ms) => seen.tasks.push(ms));
  await page.addInitScript(reportStalls);
  await page.goto(server.url);
  const dialog = page.getByRole('dialog');
  await dialog.getByPlaceholder('e.g. 2L-319').fill('Bench');
  await dialog.getByPlaceholder('Enter NAC').fill('141');
  await dialog.getByRole('button', { name: 'Access Dispatch' }).click();
  await page.locator('[data-board-zones="2"]').waitFor({ state: 'attached' });
  await sleep(3000);
  return { page, seen };
}

/** Emits `count` events spread evenly over `overMs`, in batches every 10 ms. */
async function flood(server, count, overMs, payloadOf) {
  const batches = overMs / 10;
  const perBatch = Math.ceil(count / batches);
  let sent = 0;
  while (sent < count) {
    const started = Date.now();
    for (let i = 0; i < perBatch && sent < count; i++, sent++) {
      const [event, payload] = payloadOf(sent);
      server.io.emit(event, payload);
    }
    await sleep(Math.max(0, 10 - (Date.now() - started)));
  }
}

async function measure(name, browser, send) {
  const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
  const { page, seen } = await signedInPage(browser, server);
  try {
    const linked = [...server.io.of('/').sockets.keys()];
    seen.tasks.length = 0;
    seen.loads = 0;
    const startedAt = Date.now();
    await send(server);
    // A whole ping cycle after the last event shows whether the link survived.
    await sleep(PING_CYCLE_MS);
    const live = [...server.io.of('/').sockets.keys()];
    // A page still held by the event reports that stall once it runs again.
    const answeredAfter = await page.evaluate(() => new Promise((r) => setTimeout(() => r(true), 200)), undefined).then(() => Date.now() - startedAt, () => NaN);
    const longest = Math.max(0, ...seen.tasks);
    const blocked = seen.tasks.reduce((n, d) => n + Math.max(0, d - 50), 0);
    const held = linked.length === 1 && live.length === 1 && live[0] === linked[0];
    const drops = server.events.filter((e) => e.event === 'disconnect' && e.at >= startedAt).length;
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length).catch(() => NaN);
    console.log(`${name}: longest task ${longest.toFixed(0)} ms, blocked ${blocked.toFixed(0)} ms in ${seen.tasks.length} stalls, ` +
      `page answering ${(answeredAfter / 1000).toFixed(0)} s after the first event, ${nodes} DOM nodes; link ${held ? 'held' : `lost (${drops} drops, ${seen.loads} page reloads, ${live.length} links now)`}`);
  } finally {
    await page.close();
    await server.close();
  }
}

const browser = await launchBenchBrowser();
try {
  console.log(`console from ${distDir}; machine load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
  const ids = Array.from({ length: 100_000 }, (_, i) => 1000 + i);
  await measure('channelState with 100,000 speakers on Tac 2', browser, async (server) => {
    server.io.emit('channelState', { frequency: '155.1', speakers: ids, listeners: ids, activeTalkers: [] });
  });
  await measure(`${FLOOD_COUNT} server tones in ${FLOOD_MS / 1000} s`, browser, (server) =>
    flood(server, FLOOD_COUNT, FLOOD_MS, () => ['serverTone', { tone: 'ALERT_A' }]));
  await measure(`${FLOOD_COUNT} talk toggles on the joined channel in ${FLOOD_MS / 1000} s`, browser, (server) =>
    flood(server, FLOOD_COUNT, FLOOD_MS, (i) => ['talkingState', { serverId: 7, frequency: '154.755', state: i % 2 === 0 }]));
} finally {
  await browser.close();
}
process.exit(0);
