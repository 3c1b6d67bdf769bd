// Time per status merge of a large server: 50 zones, 1000 channels, 3000 players.
// Drives the console core's real fetchStatus against the stand-in dispatch server on loopback.
import { build } from 'esbuild';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { largeScenario } from './console/largeScenario.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ROUNDS = 40;

function installPageGlobals(origin) {
  const store = new Map();
  globalThis.window = globalThis;
  globalThis.location = { search: '', origin, href: origin + '/' };
  globalThis.document = { cookie: '', title: '' };
  globalThis.localStorage = {
    getItem: (k) => (store.has(k) ? store.get(k) : null),
    setItem: (k, v) => store.set(k, String(v)),
    removeItem: (k) => store.delete(k),
  };
}

function summary(label, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${label}: mean ${mean.toFixed(2)} ms, median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms over ${samples.length} merges`);
}

const server = await startDispatchServer({ scenario: largeScenario().scenario, port: 0 });
// Inside node_modules so the bundle's one external import (the Socket.IO client) resolves.
const cacheDir = path.join(here, '../node_modules/.cache');
await mkdir(cacheDir, { recursive: true });
const tmp = await mkdtemp(path.join(cacheDir, 'vp-bench-'));
try {
  const bundle = path.join(tmp, 'core.mjs');
  await build({
    entryPoints: [path.join(here, 'console/statusMergeEntry.ts')],
    bundle: true,
    format: 'esm',
    platform: 'node',
    conditions: ['browser'],
    external: ['socket.io-client'],
    outfile: bundle,
    logLevel: 'error',
  });
  installPageGlobals(server.url);
  const core = await import(pathToFileURL(bundle).href);
  console.error = () => {};

  const auth = await (await fetch(`${server.url}/radio/dispatch/auth`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ nacId: '1', callsign: 'Bench' }),
  })).json();
  core.setDispatchState({ authToken: auth.authToken, sessionId: auth.sessionId, authenticated: true });
  await core.requestStatus(); // empty board: loads the configuration
  console.log(`board: ${core.dispatchState.zoneCount} zones, ${core.dispatchState.channelCount} channels`);

  const full = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    await core.requestStatus();
    full.push(performance.now() - t0);
  }
  console.log(`users on the board: ${core.dispatchState.userCount}`);
  summary('fetchStatus over loopback (request, parse, merge, prune)', full);

  const statusBody = await (await fetch(`${server.url}/radio/dispatch/status`, {
    headers: { Authorization: `Bearer ${auth.authToken}`, 'X-Session-ID': auth.sessionId },
  })).json();
  const parse = [];
  const merge = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    const answer = core.parseStatusAnswer(statusBody);
    const t1 = performance.now();
    core.mergeStatusIntoBoard(answer.panicStatus);
    merge.push(performance.now() - t1);
    parse.push(t1 - t0);
  }
  summary('answer shape check', parse);
  summary('store merge and cache pruning', merge);
} finally {
  await rm(tmp, { recursive: true, force: true });
  await server.close();
}
process.exit(0);
