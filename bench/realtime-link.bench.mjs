// The realtime link under load, in Chromium against the stand-in server on loopback:
// 1. 3,000 players on 1,000 channels, the server sending channel and speaker events at
//    500 events/s for 60 s: the page's handling time per event and its heap before and after;
// 2. 100 cycles of the server dropping every link and the console restoring it: live links,
//    link handlers and core timers after each cycle, on the page and at the server.
// The page is the console core alone (tests/e2e/harness); the views are not part of it.
// Env: VP_BENCH_STORM_S (default 60), VP_BENCH_RATE (500), VP_BENCH_CYCLES (100).
import { chromium } from 'playwright-core';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { buildHarness } from '../tests/e2e/harness/build.mjs';
import { largeScenario } from './console/largeScenario.mjs';

const STORM_S = Number(process.env.VP_BENCH_STORM_S ?? 60);
const RATE = Number(process.env.VP_BENCH_RATE ?? 500);
const CYCLES = Number(process.env.VP_BENCH_CYCLES ?? 100);

const { scenario, keys } = largeScenario();
const server = await startDispatchServer({ scenario, port: 0 });
const { html, script } = await buildHarness();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function heapMiB(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return (usedSize / 1048576).toFixed(1);
}

/** Moves players between channels, keeping the server's own state in step with what it sends. */
function makeStorm() {
  const state = server.state;
  const where = new Map();
  for (const [key, entry] of Object.entries(state.channels)) for (const id of entry.speakers) where.set(id, key);
  const players = [...where.keys()];
  let n = 0;
  const remove = (list, id) => list.splice(list.indexOf(id), 1);
  const entry = (key) => (state.channels[key] ??= { speakers: [], listeners: [], activeTalkers: [] });
  const stateOf = (key) => ({ frequency: key, ...entry(key) });
  // Five events per move: speakerLeft, listenerLeft, speakerJoined, listenerJoined, channelState.
  return function* events() {
    for (;;) {
      const id = players[n++ % players.length];
      const from = where.get(id);
      const to = keys[(keys.indexOf(from) + 37) % keys.length];
      remove(entry(from).speakers, id);
      remove(entry(from).listeners, id);
      entry(to).speakers.push(id);
      entry(to).listeners.push(id);
      where.set(id, to);
      yield ['speakerLeft', { frequency: from, serverId: id }];
      yield ['listenerLeft', { frequency: from }];
      yield ['speakerJoined', { frequency: to, serverId: id, name: `Unit ${id}`, nacId: '141' }];
      yield ['listenerJoined', { frequency: to }];
      yield ['channelState', n % 2 ? stateOf(from) : stateOf(to)];
    }
  };
}

async function storm(page) {
  const events = makeStorm()();
  const start = Date.now();
  let sent = 0;
  await new Promise((resolve) => {
    const tick = setInterval(() => {
      const due = Math.min(RATE * STORM_S, Math.floor(((Date.now() - start) / 1000) * RATE));
      while (sent < due) {
        const [event, payload] = events.next().value;
        server.io.emit(event, payload);
        sent++;
      }
      if (sent >= RATE * STORM_S) {
        clearInterval(tick);
        resolve();
      }
    }, 5);
  });
  const seconds = (Date.now() - start) / 1000;
  await page.waitForTimeout(1000);
  return { sent, seconds };
}

try {
  const page = await browser.newPage();
  // Cross-origin isolation gives the page a 5 µs clock instead of a 100 µs one.
  const isolated = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
  await page.route(`${server.url}/__harness/**`, (route) =>
    route.fulfill({
      headers: isolated,
      ...(route.request().url().endsWith('.js') ? { body: script, contentType: 'text/javascript' } : { body: html, contentType: 'text/html' }),
    }),
  );
  await page.goto(`${server.url}/__harness/`);
  await page.waitForFunction(() => 'vp' in window);
  await page.evaluate(() => window.vp.login('Bench', '1'));
  await page.waitForFunction(() => window.vp.state.connected && window.vp.state.zoneCount === 50, undefined, { timeout: 30_000 });
  await page.waitForFunction(() => window.vp.toasts.some((t) => t.title === 'Dispatch panel ready!'));
  const board = await page.evaluate(() => [window.vp.state.zoneCount, window.vp.state.channelCount, window.vp.state.userCount, crossOriginIsolated]);
  console.log(`board: ${board[0]} zones, ${board[1]} channels, ${board[2]} users; clock ${board[3] ? 'fine (isolated page)' : 'coarse (100 µs)'}`);
  const cdp = await page.context().newCDPSession(page);

  const heapBefore = await heapMiB(cdp);
  await page.evaluate(() => (window.vp.handlingMs.length = 0));
  const { sent, seconds } = await storm(page);
  const handled = await page.evaluate(() => window.vp.handlingMs.splice(0));
  const heapAfter = await heapMiB(cdp);
  const sorted = [...handled].sort((a, b) => a - b);
  console.log(`storm: ${sent} events in ${seconds.toFixed(1)} s (${(sent / seconds).toFixed(0)}/s), ${handled.length} handled by the page`);
  console.log(
    `handling time per event: median ${quantile(sorted, 0.5).toFixed(3)} ms, p95 ${quantile(sorted, 0.95).toFixed(3)} ms, ` +
      `p99 ${quantile(sorted, 0.99).toFixed(3)} ms, worst ${sorted[sorted.length - 1].toFixed(3)} ms`,
  );
  console.log(`page heap after a full collection: ${heapBefore} MiB before the storm, ${heapAfter} MiB after`);
  const after = await page.evaluate(() => [window.vp.state.userCount, window.vp.state.healthStatus]);
  console.log(`after the storm: ${after[0]} users counted, link ${after[1]}`);

  const rows = [];
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    const opened = await page.evaluate(() => window.vp.stats().openedLinks);
    const readyBefore = await page.evaluate(() => window.vp.toasts.filter((t) => t.title === 'Dispatch panel ready!').length);
    server.io.disconnectSockets(true);
    await page.waitForFunction((n) => window.vp.stats().openedLinks > n && window.vp.state.connected, opened, { timeout: 15_000 });
    // Counted once the connect sequence is over, when its one-shot timers have run.
    await page.waitForFunction((n) => window.vp.toasts.filter((t) => t.title === 'Dispatch panel ready!').length > n, readyBefore, { timeout: 15_000 });
    const stats = await page.evaluate(() => window.vp.stats());
    rows.push({ cycle, ...stats, serverLinks: server.io.of('/').sockets.size });
  }
  console.log(`drop and restore, ${CYCLES} cycles (after each: live links on the page, their handlers, core timers, links at the server):`);
  for (const r of rows.filter((r) => r.cycle === 1 || r.cycle % 10 === 0)) {
    console.log(`  cycle ${String(r.cycle).padStart(3)}: links ${r.liveLinks}, handlers ${r.handlers}, timers ${r.timers}, server links ${r.serverLinks}`);
  }
  const range = (k) => `${Math.min(...rows.map((r) => r[k]))}-${Math.max(...rows.map((r) => r[k]))}`;
  console.log(`  over all cycles: links ${range('liveLinks')}, handlers ${range('handlers')}, timers ${range('timers')}, server links ${range('serverLinks')}`);
  console.log(`page heap after the cycles: ${await heapMiB(cdp)} MiB`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(0);
