// Full-scale output of the vocoder module on what makes a decoder squeal:
// random frame vectors, the test speech's frames with bit errors, and loud
// input through encode and decode. The same table as the native saturation
// test, with the same generator and seeds, run through the WebAssembly module.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadModule, readFrameVectors, readRaw, wasmBuilt, wasmDir } from './wasmModule.mjs';

const skip = wasmBuilt() ? false : `no built module in ${wasmDir}`;

const WORD_WIDTH = [12, 12, 12, 12, 11, 11, 11, 7];
const FULL_SCALE = 32767;
// Bounds from the reference decoder's figures on the same inputs.
const RANDOM_SHARE = 0.027e-2;
const BIT_ERROR_SHARE_UP_TO_5_PERCENT = 0.009e-2;
const BIT_ERROR_SHARE_AT_10_PERCENT = 0.03e-2;
const LONGEST_RUN = 8;
const TEST_SAMPLES = 2 * 8000;

function xorshift32(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x = (x ^ (x << 13)) >>> 0;
    x = (x ^ (x >>> 17)) >>> 0;
    x = (x ^ (x << 5)) >>> 0;
    return x;
  };
}

function counter() {
  const f = { samples: 0, atFullScale: 0, longestRun: 0, peak: 0 };
  let run = 0;
  return {
    figures: f,
    add(samples) {
      for (const s of samples) {
        const a = Math.abs(s);
        f.samples++;
        if (a > f.peak) f.peak = a;
        if (a >= FULL_SCALE) {
          f.atFullScale++;
          if (++run > f.longestRun) f.longestRun = run;
        } else {
          run = 0;
        }
      }
    },
  };
}

// One codec instance in a freshly loaded module, so the module-wide noise
// generator starts from its seed for every case.
async function codecInstance() {
  const m = await loadModule();
  const h = m._imbe_create();
  const fv = m._malloc(16);
  const pcm = m._malloc(320);
  const out = m._malloc(320);
  const output = () => m.HEAP16.subarray(out >> 1, (out >> 1) + 160);
  return {
    decode(words) {
      m.HEAP16.set(words, fv >> 1);
      m._imbe_decode(h, fv, out);
      return output();
    },
    roundTrip(samples) {
      m.HEAP16.set(samples, pcm >> 1);
      m._imbe_encode(h, pcm, fv);
      m._imbe_decode(h, fv, out);
      return output();
    },
  };
}

async function decodeStream(frames) {
  const codec = await codecInstance();
  const c = counter();
  for (const words of frames) c.add(codec.decode(words));
  return c.figures;
}

async function roundTrip(input) {
  const codec = await codecInstance();
  const c = counter();
  const frame = new Int16Array(160);
  for (let at = 0; at < input.length; at += 160) {
    frame.fill(0);
    frame.set(input.subarray(at, Math.min(at + 160, input.length)));
    c.add(codec.roundTrip(frame));
  }
  return c.figures;
}

function* randomVectors(count, seed) {
  const next = xorshift32(seed);
  const words = new Int16Array(8);
  for (let f = 0; f < count; f++) {
    for (let w = 0; w < 8; w++) words[w] = next() >>> 16;
    yield words;
  }
}

function* withBitErrors(frames, rate, seed) {
  const next = xorshift32(seed);
  const threshold = Math.floor(rate * 4294967296);
  const words = new Int16Array(8);
  for (const v of frames) {
    words.set(v);
    for (let w = 0; w < 8; w++)
      for (let bit = 0; bit < WORD_WIDTH[w]; bit++) if (next() < threshold) words[w] ^= 1 << bit;
    yield words;
  }
}

const toSample = (v) => Math.max(-32768, Math.min(32767, Math.round(v)));

function tone(shape, hz, amplitude) {
  const s = new Int16Array(TEST_SAMPLES);
  for (let n = 0; n < s.length; n++) s[n] = toSample(amplitude * shape((hz * n) / 8000));
  return s;
}
const sine = (turns) => Math.sin(2 * Math.PI * turns);
const square = (turns) => (turns % 1 < 0.5 ? 1 : -1);

function scaledToPeak(s, peak) {
  let max = 1;
  for (const v of s) max = Math.max(max, Math.abs(v));
  return s.map((v) => toSample((v * peak) / max));
}

const speech = wasmBuilt() ? readRaw('speech.raw') : new Int16Array(0);
const speechFv = wasmBuilt() ? readFrameVectors('speech.fv') : [];

const CASES = [
  ['1000000 random vectors', RANDOM_SHARE, LONGEST_RUN, () => decodeStream(randomVectors(1000000, 0x1f2e3d4c))],
  ['speech.fv, no bit errors', 0, 0, () => decodeStream(speechFv)],
  ...[
    [1e-3, 1001, BIT_ERROR_SHARE_UP_TO_5_PERCENT],
    [1e-2, 1002, BIT_ERROR_SHARE_UP_TO_5_PERCENT],
    [5e-2, 1003, BIT_ERROR_SHARE_UP_TO_5_PERCENT],
    [1e-1, 1004, BIT_ERROR_SHARE_AT_10_PERCENT],
  ].map(([rate, seed, share]) => [
    `speech.fv, bit errors ${rate}`, share, LONGEST_RUN, () => decodeStream(withBitErrors(speechFv, rate, seed)),
  ]),
  ['full-scale 1 kHz sine, round trip', 0, 0, () => roundTrip(tone(sine, 1000, FULL_SCALE))],
  ['full-scale 200 Hz square, round trip', 0, 0, () => roundTrip(tone(square, 200, FULL_SCALE))],
  ['speech at 0 dBFS peak, round trip', 0, 0, () => roundTrip(scaledToPeak(speech, FULL_SCALE))],
];

describe('imbe_vocoder.wasm at full scale', { skip }, () => {
  for (const [name, maxShare, maxRun, run] of CASES) {
    test(name, async (t) => {
      const f = await run();
      const share = f.atFullScale / f.samples;
      t.diagnostic(`${(100 * share).toFixed(5)} % (${f.atFullScale} samples) at full scale, longest run ${f.longestRun}, peak ${f.peak}`);
      assert.ok(share <= maxShare, `${(100 * share).toFixed(5)} % of samples at full scale, at most ${100 * maxShare} %`);
      assert.ok(f.longestRun <= maxRun, `a run of ${f.longestRun} full-scale samples, at most ${maxRun}`);
    });
  }
});
