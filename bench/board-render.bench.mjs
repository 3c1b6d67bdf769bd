// The header and zones board with a large server (50 zones, 1,000 channels, 3,000 users) in
// Chromium: first render, status merges that change nothing and that move one user (with what
// each rewrites in the page), and frames per second while 20 talkers change state each second.
import { chromium } from 'playwright-core';
import { mkdir, rm } from 'node:fs/promises';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import { build } from 'vite';
import solid from 'vite-plugin-solid';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { largeScenario } from './console/largeScenario.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ROUNDS = 10;
const FPS_SECONDS = 5;

function summary(label, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  return `${label}: mean ${mean.toFixed(1)} ms, median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms over ${samples.length}`;
}

const places = (p) => (Object.keys(p).length === 0 ? 'nothing' : Object.entries(p).map(([where, n]) => `${where} (${n})`).join(', '));

const pageDir = path.join(here, 'console/boardPage');
const outDir = path.join(here, '../node_modules/.cache/vp-board-bench');
await mkdir(outDir, { recursive: true });
await build({
  configFile: false,
  root: pageDir,
  base: './',
  logLevel: 'error',
  plugins: [solid(), tailwindcss()],
  build: { outDir, emptyOutDir: true, target: 'es2021', modulePreload: false },
});

const { scenario, keys } = largeScenario();
const server = await startDispatchServer({ scenario, port: 0, staticDir: outDir });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});
try {
  const auth = await (
    await fetch(`${server.url}/radio/dispatch/auth`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ nacId: '1', callsign: 'Bench' }) })
  ).json();

  const renders = [];
  const frames = [];
  const whole = [];
  const cpu = [];
  let page;
  for (let i = 0; i < 3; i++) {
    await page?.close();
    page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on('pageerror', (e) => console.log('page error:', e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => 'bench' in window);
    const board = await page.evaluate(([s, t]) => window.bench.loadBoard(s, t), [auth.sessionId, auth.authToken]);
    if (i === 0) console.log(`board: ${board.zones} zones, ${board.channels} channels, ${board.users} users; machine load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
    // The main thread's own CPU time, which other work on a busy machine inflates less than the clock.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const threadTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
    const before = await threadTime();
    const r = await page.evaluate(() => window.bench.renderBoard());
    cpu.push((await threadTime()) - before);
    if (i === 0) console.log(`rendered: ${r.firstCards} channel cards in the first frame, then ${r.cards} cards and ${r.rows} user rows in all`);
    renders.push(r.scriptMs);
    frames.push(r.firstFrameMs);
    whole.push(r.wholeBoardMs);
  }
  console.log(summary('first render, script', renders));
  console.log(summary('first render, to the first painted frame', frames));
  console.log(summary('whole board built (every column, one per task after the first frame)', whole));
  console.log(summary('whole board, main-thread CPU time', cpu.map((s) => s * 1000)));

  const unchanged = [];
  let unchangedPlaces = {};
  for (let i = 0; i < ROUNDS; i++) {
    const m = await page.evaluate(() => window.bench.statusMerge());
    unchanged.push(m.ms);
    if (m.mutations > 0) unchangedPlaces = { ...unchangedPlaces, ...m.places };
  }
  console.log(summary('status merge that changes nothing (fetch, parse, merge)', unchanged));
  console.log(`  rewritten in the page: ${places(unchangedPlaces)}`);

  // One player moves from one channel to another of the same zone at the server.
  const [from, to] = [keys[1], keys[2]];
  const moved = [];
  for (let i = 0; i < ROUNDS; i++) {
    const channels = server.state.channels;
    const [a, b] = i % 2 === 0 ? [from, to] : [to, from];
    const id = channels[a].speakers.pop();
    channels[b].speakers.push(id);
    const m = await page.evaluate(() => window.bench.statusMerge());
    moved.push(m.ms);
    if (i === 0) console.log(`  moving player ${id} from ${a} to ${b} rewrote: ${places(m.places)}`);
  }
  console.log(summary('status merge that moves one user', moved));

  const idle = await page.evaluate((s) => window.bench.frameRate(s, [], 0), FPS_SECONDS);
  console.log(`frame rate with nothing changing: ${idle.fps.toFixed(1)} fps, p95 frame ${idle.p95FrameMs.toFixed(1)} ms`);
  // Twenty players on twenty channels spread over the board, each starting or stopping once a second.
  const talkers = [];
  for (let i = 0; i < 20; i++) {
    const key = keys[(i * 47 + 5) % keys.length];
    const speaker = server.state.channels[key]?.speakers.find((id) => !server.state.channels[key].activeTalkers.includes(id));
    if (speaker !== undefined) talkers.push([key, speaker]);
  }
  const busy = await page.evaluate(([s, t]) => window.bench.frameRate(s, t, 20), [FPS_SECONDS, talkers]);
  console.log(
    `frame rate while ${talkers.length} talkers change state each second: ${busy.fps.toFixed(1)} fps, p95 frame ${busy.p95FrameMs.toFixed(1)} ms, longest ${busy.longestFrameMs.toFixed(1)} ms, ${busy.changes} changes`,
  );
  console.log(`  rewritten in the page: ${Object.keys(busy.places).length} places, ${busy.mutations} DOM changes`);
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
process.exit(0);
