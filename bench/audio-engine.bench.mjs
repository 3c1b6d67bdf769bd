// The audio engine in Chromium: (1) what the radio effects chain costs, as render time of 60 s of
// speech-like sound at 48 kHz through an offline context, against real time; (2) how long a new
// engine takes until its first tone reaches the output. Uses the built console and the stand-in
// dispatch server for the tone table; prints figures, asserts nothing.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { audioModuleFile, blankPage, launchBenchBrowser } from './benchBrowser.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, process.argv[2] ?? 'build');
const distDir = path.join(buildDir, 'dist');
const SECONDS = 60;
const RATE = 48000;
const ROUNDS = 3;
const TONE_ROUNDS = 7;

const moduleFile = audioModuleFile(distDir);
if (!moduleFile) {
  console.log(`audio engine bench: no audio module in ${distDir}, skipped`);
  process.exit(0);
}

const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
const browser = await launchBenchBrowser();
const labPage = () => blankPage(browser, server.url);

// Voiced syllables on a moving pitch with three formant-like peaks, hiss for fricatives, and pauses.
function speechLikeSource() {
  return `(rate, seconds) => {
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
    const n = Math.round(rate * seconds);
    const x = new Float32Array(n);
    const formants = [[700, 130], [1200, 160], [2600, 250]];
    let phase = 0;
    for (let start = 0; start < n; ) {
      const syllable = Math.round(rate * (0.12 + random() * 0.2));
      const pause = random() < 0.3 ? Math.round(rate * (0.05 + random() * 0.3)) : 0;
      const voiced = random() < 0.8;
      const f0 = 100 + random() * 120;
      for (let i = 0; i < syllable && start + i < n; i++) {
        const t = i / rate;
        const env = Math.sin((Math.PI * i) / syllable) ** 2;
        let v = 0;
        if (voiced) {
          const pitch = f0 * (1 + 0.1 * Math.sin(2 * Math.PI * 3 * t));
          phase += (2 * Math.PI * pitch) / rate;
          for (let h = 1; h * pitch < 4000; h++) {
            let gain = 0;
            for (const [f, bw] of formants) gain += 1 / (1 + ((h * pitch - f) / bw) ** 2);
            v += (gain / h) * Math.sin(h * phase);
          }
          v *= 0.12;
        } else {
          v = (random() * 2 - 1) * 0.08;
        }
        x[start + i] = v * env;
      }
      start += syllable + pause;
    }
    return x;
  }`;
}

async function renderCost(config, signalStrength) {
  const page = await labPage();
  try {
    return await page.evaluate(
      async ({ modulePath, config, signalStrength, seconds, rate, source }) => {
        window.AudioContext = function OfflineStandIn() {
          return new OfflineAudioContext({ numberOfChannels: 2, length: Math.round(seconds * rate), sampleRate: rate });
        };
        const { AudioManager } = await import(modulePath);
        const engine = new AudioManager();
        while (!engine._rxSignalNodes?.crusher) await new Promise((r) => setTimeout(r, 5));
        await new Promise((r) => setTimeout(r, 30));
        engine.setRadioFxConfig(config);
        if (signalStrength) engine.setSignalStrength(signalStrength);
        const ctx = engine.audioContext;
        const buffer = ctx.createBuffer(1, Math.round(seconds * rate), rate);
        buffer.copyToChannel((0, eval)(source)(rate, seconds), 0);
        const player = ctx.createBufferSource();
        player.buffer = buffer;
        player.connect(engine.fxInputGain);
        player.start(0);
        const t0 = performance.now();
        await ctx.startRendering();
        return (performance.now() - t0) / 1000;
      },
      { modulePath: `/assets/${moduleFile}`, config, signalStrength, seconds: SECONDS, rate: RATE, source: speechLikeSource() },
    );
  } finally {
    await page.close();
  }
}

async function firstTone() {
  const page = await labPage();
  try {
    return await page.evaluate(async ({ modulePath }) => {
      // Every context's output also feeds an analyser, so the first tone sample can be seen.
      const Real = window.AudioContext;
      const meters = [];
      window.AudioContext = class Tapped extends Real {
        get destination() {
          if (!this.tap) {
            this.tap = this.createGain();
            this.tap.connect(super.destination);
            this.meter = this.createAnalyser();
            this.meter.fftSize = 2048;
            this.tap.connect(this.meter);
            meters.push(this);
          }
          return this.tap;
        }
      };
      const t0 = performance.now();
      const { AudioManager } = await import(modulePath);
      const imported = performance.now();
      const engine = new AudioManager();
      await engine.setModel('default');
      const loaded = performance.now();
      void engine.playTone('PTT');
      const tone = engine.getToneAudioContext();
      const data = new Float32Array(2048);
      for (;;) {
        tone.meter.getFloatTimeDomainData(data);
        const at = data.findIndex((v) => v !== 0);
        if (at >= 0) {
          const rendered = performance.now() - ((data.length - at) / tone.sampleRate) * 1000;
          engine.dispose();
          return {
            importMs: imported - t0,
            tableMs: loaded - imported,
            firstSampleMs: rendered - imported,
            outputLatencyMs: (tone.outputLatency || tone.baseLatency || 0) * 1000,
          };
        }
        await new Promise((r) => setTimeout(r, 1));
      }
    }, { modulePath: `/assets/${moduleFile}` });
  } finally {
    await page.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  console.log(`radio effects chain: ${SECONDS} s of speech-like sound at ${RATE} Hz, stereo, best of ${ROUNDS}`);
  for (const [name, config, strength] of [
    ['defaults (classic)', {}, undefined],
    ['tube mode', { distortionMode: 'tube' }, undefined],
    ['effects off', { fxEnabled: false }, undefined],
    ['defaults, weak signal (crusher holding)', {}, 2],
  ]) {
    let best = Infinity;
    for (let r = 0; r < ROUNDS; r++) best = Math.min(best, await renderCost(config, strength));
    console.log(`  ${name.padEnd(42)} ${(best * 1000).toFixed(0).padStart(6)} ms render = ${((best / SECONDS) * 100).toFixed(2)} % of real time (${(SECONDS / best).toFixed(0)}x faster)`);
  }

  const runs = [];
  for (let r = 0; r < TONE_ROUNDS; r++) runs.push(await firstTone());
  for (const run of runs) run.heardMs = run.firstSampleMs + run.outputLatencyMs;
  const pick = (key) => median(runs.map((run) => run[key])).toFixed(1);
  console.log(`engine creation to the first tone heard, median of ${TONE_ROUNDS} fresh pages`);
  console.log(`  first "PTT" tone heard ${pick('heardMs')} ms after creation: tone table loaded at ${pick('tableMs')} ms,`);
  console.log(`  first sample rendered at ${pick('firstSampleMs')} ms, output latency ${pick('outputLatencyMs')} ms`);
  console.log(`  (loading the engine module before that: ${pick('importMs')} ms)`);
} finally {
  await browser.close();
  await server.close();
}
