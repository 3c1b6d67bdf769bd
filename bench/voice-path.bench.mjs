// The voice path in Chromium with a fake microphone playing speech-like sound: (1) how long
// `startRecording` takes to hand over its first chunk, with the stream already open and from a
// closed stream; (2) the size of the recorder chunks at the 32 kbit/s target; (3) receive latency,
// from `playAudio` of a recorded chunk to its first sound at the playback context's output, as the
// first chunk of a transmission (jitter delay included), median and worst over 50 chunks.
// Prints figures, asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { wavFile } from '../tests/dispatch-server/wav.mjs';
import { speechWav } from '../tests/dispatch-server/voiceFeed.mjs';
import { CAPTURE_PROCESSOR, installOutputCapture } from '../tests/e2e/outputCapture.mjs';
import { audioModuleFile, blankPage, launchBenchBrowser } from './benchBrowser.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, process.argv[2] ?? 'build');
const distDir = path.join(buildDir, 'dist');
const START_ROUNDS = 10;
const SIZE_SECONDS = 10;
const LATENCY_CHUNKS = 50;

const moduleFile = audioModuleFile(distDir);
if (!moduleFile) {
  console.log(`voice path bench: no audio module in ${distDir}, skipped`);
  process.exit(0);
}
const modulePath = `/assets/${moduleFile}`;

const scratch = mkdtempSync(path.join(os.tmpdir(), 'vp-voice-bench-'));
const speechFile = path.join(scratch, 'speech.wav');
writeFileSync(speechFile, speechWav({ seconds: 8 }));
// A steady tone for the latency chunks: their first sample is sound, so the onset is exact.
const toneFile = path.join(scratch, 'tone.wav');
writeFileSync(toneFile, wavFile(Float32Array.from({ length: 48000 * 4 }, (_, i) => 0.4 * Math.sin((2 * Math.PI * 600 * i) / 48000)), 48000));

const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
const launch = (file) => launchBenchBrowser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-audio-capture=${file}`]);
const labPage = (browser) => blankPage(browser, server.url);

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const fmt = (ms) => ms.toFixed(1).padStart(6);

async function firstChunkTimes(browser) {
  const page = await labPage(browser);
  try {
    return await page.evaluate(async ({ modulePath, rounds }) => {
      const { AudioManager } = await import(modulePath);
      const engine = new AudioManager();
      await new Promise((r) => setTimeout(r, 300));
      const firstChunk = () => new Promise((resolve) => {
        const t0 = performance.now();
        let done = false;
        engine.startRecording(() => {
          if (!done) resolve(performance.now() - t0);
          done = true;
        });
      });
      const warm = [];
      const cold = [];
      for (let i = 0; i < rounds; i++) {
        await engine.ensureMicStream();
        warm.push(await firstChunk());
        engine.stopRecording();
        await new Promise((r) => setTimeout(r, 100));
        engine.releaseMicStream();
        const t0 = performance.now();
        await engine.ensureMicStream();
        const opened = performance.now() - t0;
        cold.push(opened + (await firstChunk()));
        engine.stopRecording();
        await new Promise((r) => setTimeout(r, 100));
      }
      engine.dispose();
      return { warm, cold };
    }, { modulePath, rounds: START_ROUNDS });
  } finally {
    await page.close();
  }
}

async function chunkSizes(browser) {
  const page = await labPage(browser);
  try {
    return await page.evaluate(async ({ modulePath, seconds }) => {
      const { AudioManager } = await import(modulePath);
      const engine = new AudioManager();
      await new Promise((r) => setTimeout(r, 300));
      await engine.ensureMicStream();
      const chunks = [];
      engine.startRecording((blob) => chunks.push(blob));
      await new Promise((r) => setTimeout(r, seconds * 1000));
      engine.stopRecording();
      await new Promise((r) => setTimeout(r, 300));
      const out = [];
      for (const blob of chunks) {
        try {
          const audio = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(await blob.arrayBuffer());
          out.push({ bytes: blob.size, seconds: audio.duration });
        } catch (err) {
          out.push({ bytes: blob.size, seconds: NaN, error: String(err) });
        }
      }
      engine.dispose();
      return out;
    }, { modulePath, seconds: SIZE_SECONDS });
  } finally {
    await page.close();
  }
}

async function receiveLatency(browser) {
  const page = await labPage(browser);
  try {
    await page.evaluate(installOutputCapture, CAPTURE_PROCESSOR);
    return await page.evaluate(async ({ modulePath, count }) => {
      const { AudioManager } = await import(modulePath);
      const engine = new AudioManager();
      while (!engine.fxInputGain) await new Promise((r) => setTimeout(r, 5));
      const ctx = engine.audioContext;
      await window.__tap.ready(ctx);
      // Recorded chunks of the tone from the fake microphone, the way a console sends them.
      await engine.ensureMicStream();
      const blobs = [];
      engine.startRecording((blob) => blobs.push(blob));
      await new Promise((r) => setTimeout(r, 1600));
      engine.stopRecording();
      await new Promise((r) => setTimeout(r, 300));
      const payloads = [];
      for (const blob of blobs.slice(1, -1)) payloads.push(await engine.processRecordingChunk(blob));
      const latencies = [];
      for (let i = 0; i < count; i++) {
        const payload = payloads[i % payloads.length];
        const sentAt = ctx.currentTime;
        engine.playAudio('voice_' + i, payload.data, payload.encoding);
        while (ctx.currentTime < sentAt + 0.8) await new Promise((r) => setTimeout(r, 20));
        await new Promise((r) => setTimeout(r, 60));
        const x = window.__tap.samples(ctx, sentAt, sentAt + 0.8);
        // The tone's first steep sample: slow drifts left by the filters of the chain do not count.
        const onset = x.findIndex((v, k) => k > 0 && Math.abs(v - x[k - 1]) > 0.005);
        latencies.push(onset < 0 ? NaN : (onset / ctx.sampleRate) * 1000);
      }
      return { latencies, outputLatencyMs: (ctx.outputLatency || ctx.baseLatency || 0) * 1000, chunks: payloads.length };
    }, { modulePath, count: LATENCY_CHUNKS });
  } finally {
    await page.close();
  }
}

const speechBrowser = await launch(speechFile);
const toneBrowser = await launch(toneFile);
try {
  const { warm, cold } = await firstChunkTimes(speechBrowser);
  console.log(`startRecording to the first chunk callback, ${START_ROUNDS} rounds (the recorder cycles every 300 ms)`);
  console.log(`  stream already open:  median ${fmt(median(warm))} ms, worst ${fmt(Math.max(...warm))} ms`);
  console.log(`  stream opened first:  median ${fmt(median(cold))} ms, worst ${fmt(Math.max(...cold))} ms`);

  const sizes = await chunkSizes(speechBrowser);
  const refused = sizes.filter((c) => c.error);
  const whole = sizes.slice(0, -1).filter((c) => !c.error);
  const bytes = whole.map((c) => c.bytes);
  const seconds = whole.reduce((s, c) => s + c.seconds, 0);
  const total = whole.reduce((s, c) => s + c.bytes, 0);
  console.log(`recorder chunks of ${SIZE_SECONDS} s of speech-like sound at the 32 kbit/s target: ${sizes.length} chunks`);
  console.log(`  whole chunks: median ${median(bytes)} bytes, smallest ${Math.min(...bytes)}, largest ${Math.max(...bytes)}; ` +
    `median length ${(median(whole.map((c) => c.seconds)) * 1000).toFixed(0)} ms`);
  console.log(`  ${((total * 8) / seconds / 1000).toFixed(1)} kbit/s with each chunk's own container header; last chunk ${sizes[sizes.length - 1].bytes} bytes`);
  console.log(`  base64 in a voice message: median ${Math.ceil(median(bytes) / 3) * 4} characters`);
  console.log(`  chunks that did not decode alone: ${refused.length}` +
    (refused.length ? ` (${refused.map((c) => `${c.bytes} bytes at #${sizes.indexOf(c)}: ${c.error}`).join('; ')})` : ''));

  const { latencies, outputLatencyMs, chunks } = await receiveLatency(toneBrowser);
  const heard = latencies.filter((v) => Number.isFinite(v));
  console.log(`receive latency, playAudio of a recorded chunk to its first sound at the output, ${LATENCY_CHUNKS} transmissions of ${chunks} chunks`);
  console.log(`  median ${fmt(median(heard))} ms, worst ${fmt(Math.max(...heard))} ms, best ${fmt(Math.min(...heard))} ms ` +
    `(100 ms of it is the jitter delay; ${LATENCY_CHUNKS - heard.length} not heard)`);
  console.log(`  plus the device's output latency of ${outputLatencyMs.toFixed(1)} ms`);
} finally {
  await speechBrowser.close();
  await toneBrowser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
