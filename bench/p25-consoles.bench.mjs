// Two consoles with the P25 path on, through the stand-in server, as a dispatcher hears it:
// Chromium's fake microphone plays the test speech into console A, which keys it for 9 s; console
// B decodes the packets and plays them, and what its output held during each decoded chunk is
// joined and measured against the speech in 1 s windows, each aligned on its own: the mean
// log-energy correlation of active frames and the mel band distance (gain removed) over the
// windows, how far the delay moves within the transmission, and what that makes per recorder
// restart (a restart every 300 ms). Prints figures, asserts nothing.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { wavFile } from '../tests/dispatch-server/wav.mjs';
import { buildHarness } from '../tests/e2e/harness/build.mjs';
import { CAPTURE_PROCESSOR, installOutputCapture } from '../tests/e2e/outputCapture.mjs';
import { voiceStartsScript } from '../tests/e2e/p25Helpers.mjs';
import { alignChunks, codecOnly, floatsFromBase64, measure, qualityTool, speechWords, wordsAt8k } from '../tests/e2e/p25Quality.mjs';
import { audioModuleFile, launchBenchBrowser } from './benchBrowser.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, process.argv[2] ?? 'build');
const distDir = path.join(buildDir, 'dist');
const TALK_MS = 9000;
const MICROPHONE_SECONDS = 12;
const WINDOW = 8000;
const RESTART_S = 0.3;
const PLACED_FIT = 0.6;
const FIRST_SEARCH = 1.5 * WINDOW;
const RUNS = Number(process.env.VP_P25_CONSOLE_RUNS ?? 2);

if (!audioModuleFile(distDir) || !existsSync(path.join(distDir, 'imbe_vocoder.wasm')) || !existsSync(qualityTool)) {
  console.log(`P25 consoles bench: no console, vocoder module or quality tool under ${buildDir}, skipped`);
  process.exit(0);
}

const speech = speechWords(MICROPHONE_SECONDS);
const scratch = mkdtempSync(path.join(os.tmpdir(), 'vp-p25-consoles-'));
const speechFile = path.join(scratch, 'speech.wav');
writeFileSync(speechFile, wavFile(Float32Array.from(speech, (v) => v / 32768), 8000));

const harness = await buildHarness();
const browser = await launchBenchBrowser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-audio-capture=${speechFile}`]);

async function control(server, name, body) {
  const answer = await fetch(`${server.url}/__control/${name}`, body === undefined ? {} : { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  return answer.json();
}

async function openConsole(context, server, callsign, { listen = false } = {}) {
  const page = await context.newPage();
  if (listen) {
    await page.addInitScript(installOutputCapture, CAPTURE_PROCESSOR);
    await page.addInitScript(voiceStartsScript);
  }
  await page.route(`${server.url}/__harness/**`, (route) =>
    route.fulfill(route.request().url().endsWith('.js') ? { body: harness.script, contentType: 'text/javascript' } : { body: harness.html, contentType: 'text/html' }),
  );
  await page.goto(`${server.url}/__harness/`);
  await page.waitForFunction(() => 'vp' in window);
  if (!(await page.evaluate((c) => window.vp.login(c, '141'), callsign))) throw new Error('the stand-in refused the sign-in');
  await page.waitForFunction(() => window.vp.state.connected && window.vp.state.currentChannel === '154.755', undefined, { timeout: 20000 });
  await page.waitForFunction(() => typeof window.vp.audioEngine()?.getAndClearP25FlushPacket === 'function', undefined, { timeout: 20000 });
  if (listen) {
    await page.waitForFunction(() => window.vp.audioEngine().audioContext, undefined, { timeout: 20000 });
    await page.evaluate(async () => {
      const engine = window.vp.audioEngine();
      window.__noteDecodedVoice(engine);
      await window.__tap.ready(engine.audioContext);
    });
  }
  return page;
}

/** The listener's output during each decoded chunk it started, joined, as 8 kHz words. */
async function heardDuringChunks(listener) {
  const result = await listener.evaluate(async () => {
    const ctx = window.vp.audioEngine().audioContext;
    const starts = window.__voiceStarts;
    const end = Math.max(...starts.map((s) => s.when + s.length / s.rate));
    while (ctx.currentTime < end + 0.1) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    const parts = starts.map((s) => window.__tap.samples(ctx, s.when, s.when + s.length / s.rate));
    const all = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
    parts.reduce((at, p) => (all.set(p, at), at + p.length), 0);
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { rate: ctx.sampleRate, chunks: starts.length, audio: btoa(text) };
  });
  return { chunks: result.chunks, words: wordsAt8k(floatsFromBase64(result.audio), result.rate) };
}

async function oneTransmission() {
  const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
  const context = await browser.newContext();
  try {
    await control(server, 'set', { radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false });
    const speaker = await openConsole(context, server, '2L-319');
    const listener = await openConsole(context, server, '2L-320', { listen: true });
    await speaker.evaluate(() => window.vp.startPtt());
    await speaker.waitForTimeout(TALK_MS);
    await speaker.evaluate(() => window.vp.stopPtt());
    // Every packet decoded has started playing, and nothing more has come for 2 s.
    let last = -1;
    for (let stable = 0; stable < 2000; ) {
      await listener.waitForTimeout(250);
      const { decoded, started } = await listener.evaluate(() => ({ decoded: window.__decodedVoiceCount, started: window.__voiceStarts.length }));
      stable = decoded === started && started === last ? stable + 250 : 0;
      last = started;
    }
    const events = await control(server, 'events');
    const packets = events.filter((e) => e.event === 'voice').length;
    return { packets, ...(await heardDuringChunks(listener)) };
  } finally {
    await context.close();
    await server.close();
  }
}

function figuresOf({ words, packets, chunks }) {
  const windows = [];
  for (let at = 0; at + WINDOW / 2 <= words.length; at += WINDOW) windows.push(words.subarray(at, Math.min(words.length, at + WINDOW)));
  // The fake device plays its file from when the stream opens, up to a second before the recorder
  // starts on a busy machine; searched wider, a quiet first second finds a false place.
  const { placed } = alignChunks(speech, windows, { firstSearch: FIRST_SEARCH, back: WINDOW / 2, ahead: WINDOW / 2 });
  const rows = windows.map((w, k) => {
    const offset = placed[k].offset;
    const f = measure(speech.subarray(offset, offset + w.length), Float32Array.from(w, (v) => v / 32768), 8000);
    // Speech time minus heard time at the window's start (ms): it grows by what the sender lost.
    return { delayMs: ((offset - k * WINDOW) / 8000) * 1000, corr: f.corrActive, band: f.lsdMelGainRemoved, fit: placed[k].fit };
  });
  const measured = rows.filter((r) => Number.isFinite(r.corr) && Number.isFinite(r.band));
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  // A window that found no good place (a garbled or nearly silent second) says nothing of the delay.
  const delays = rows.filter((r) => r.fit >= PLACED_FIT).map((r) => r.delayMs);
  const placedRows = rows.filter((r) => r.fit >= PLACED_FIT);
  const restarts = (((rows.indexOf(placedRows.at(-1)) - rows.indexOf(placedRows[0])) * WINDOW) / 8000 / RESTART_S) || 1;
  return {
    heardS: words.length / 8000,
    packets,
    chunks,
    windows: rows.length,
    corr: mean(measured.map((r) => r.corr)),
    minCorr: Math.min(...measured.map((r) => r.corr)),
    band: mean(measured.map((r) => r.band)),
    drift: Math.max(...delays) - Math.min(...delays),
    lostPerRestart: (delays.at(-1) - delays[0]) / restarts,
    delays: rows.map((r) => `${r.delayMs.toFixed(0)}${r.fit >= PLACED_FIT ? '' : '?'}`),
    placed: placedRows.length,
  };
}

try {
  const codec = codecOnly();
  console.log(`two consoles through the stand-in, P25 on, ${TALK_MS / 1000} s keyed from the fake microphone; 1 s windows of what the listener played, each aligned on its own`);
  console.log(`  (the codec alone on the whole speech: active correlation ${codec.corrActive.toFixed(3)}, band distance ${codec.lsdMelGainRemoved.toFixed(2)} dB)`);
  for (let run = 1; run <= RUNS; run++) {
    const f = figuresOf(await oneTransmission());
    console.log(`  run ${run}: ${f.packets} packets sent, ${f.chunks} chunks played, ${f.heardS.toFixed(2)} s heard, ${f.windows} windows`);
    console.log(`    mean active correlation ${f.corr.toFixed(3)} (lowest window ${f.minCorr.toFixed(3)}); mean band distance ${f.band.toFixed(2)} dB`);
    console.log(`    delay per window (ms; ? marks a window placed with an envelope fit below ${PLACED_FIT}): ${f.delays.join(' ')}`);
    console.log(`    drift within the transmission ${f.drift.toFixed(0)} ms over ${f.placed} well placed windows`);
    console.log(`    lost per recorder restart: ${f.lostPerRestart.toFixed(1)} ms`);
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
