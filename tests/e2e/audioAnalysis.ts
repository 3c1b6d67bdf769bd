// Measurements on rendered audio: the amplitude of one frequency over a stretch of samples, its
// envelope over time, and levels per period.
import { firstIndex, lastIndex, mean } from './windows.mjs';

/** Amplitude of a sine at `freq` in samples [from, to), Hann-windowed so neighbours do not leak in. */
export function toneAmplitude(x: Float32Array, rate: number, freq: number, from: number, to: number): number {
  const n = to - from;
  // A window of under two samples has no Hann shape; past the ends it would read undefined.
  if (!(n >= 2) || from < 0 || to > x.length) throw new Error(`${freq} Hz over samples [${from}, ${to}) of ${x.length}: no window to measure`);
  const w = (2 * Math.PI * freq) / rate;
  let re = 0;
  let im = 0;
  let windowSum = 0;
  for (let i = 0; i < n; i++) {
    const hann = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1));
    const v = x[from + i] * hann;
    re += v * Math.cos(w * i);
    im -= v * Math.sin(w * i);
    windowSum += hann;
  }
  return (2 * Math.hypot(re, im)) / windowSum;
}

export const dB = (ratio: number) => 20 * Math.log10(Math.max(ratio, 1e-12));

/** Energy average of levels given in dB, for `what`; throws on none. */
export function energyMeanDb(levels: number[], what: string): number {
  return 10 * Math.log10(mean(levels.map((l) => 10 ** (l / 10)), what));
}

/** Amplitude of `freq` in windows of `windowMs`, every `hopMs`; entry i is centred at i * hopMs. */
export function envelope(x: Float32Array, rate: number, freq: number, windowMs: number, hopMs: number): number[] {
  const half = Math.round((rate * windowMs) / 2000);
  const hop = (rate * hopMs) / 1000;
  const out: number[] = [];
  for (let i = 0; Math.round(i * hop) < x.length; i++) {
    const centre = Math.round(i * hop);
    const from = Math.max(0, centre - half);
    const to = Math.min(x.length, centre + half);
    out.push(to - from < 2 * half ? padded(x, rate, freq, centre, half) : toneAmplitude(x, rate, freq, from, to));
  }
  return out;
}

// Windows at the edges of the render read silence beyond it.
function padded(x: Float32Array, rate: number, freq: number, centre: number, half: number): number {
  const window = new Float32Array(2 * half);
  for (let i = 0; i < window.length; i++) {
    const at = centre - half + i;
    window[i] = at >= 0 && at < x.length ? x[at] : 0;
  }
  return toneAmplitude(window, rate, freq, 0, window.length);
}

/** Times (ms) where the envelope first rises above and last stays above `threshold`; throws if it never does. */
export function onAndOff(env: number[], hopMs: number, threshold: number): { on: number; off: number } {
  const what = `an envelope of ${env.length} steps above ${threshold}`;
  return { on: firstIndex(env, (v) => v > threshold, what) * hopMs, off: lastIndex(env, (v) => v > threshold, what) * hopMs };
}

/** RMS of each block of `period` samples. */
export function rmsPerBlock(x: Float32Array, period: number): number[] {
  const out: number[] = [];
  for (let start = 0; start + period <= x.length; start += period) {
    let sum = 0;
    for (let i = start; i < start + period; i++) sum += x[i] * x[i];
    out.push(Math.sqrt(sum / period));
  }
  return out;
}
