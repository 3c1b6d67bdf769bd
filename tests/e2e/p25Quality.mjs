// The vocoder's quality tool (bench/imbe_quality) applied to what the P25 path made of speech:
// delay, log-energy correlation (all and active frames), level, and spectral distances.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { resampleTo8k } from '../dispatch-server/imbeVoice.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repo, 'build');
export const qualityTool = path.join(buildDir, 'bench/imbe_quality');
const speechFile = path.join(process.env.VP_IMBE_VECTORS_DIR ?? path.join(repo, 'tests/vocoder/vectors'), 'speech.raw');

// The path's output leads its input (start trim, discarded frames) while the tool only looks for
// lags, so the measured signal is given this much silence in front; delays are reported without it.
const LEAD = 1000;

/** The shared test speech, 16-bit words at 8 kHz, the first `seconds` of it (all of it by default). */
export function speechWords(seconds = Infinity) {
  const raw = readFileSync(speechFile);
  const words = Math.min(raw.length >> 1, Number.isFinite(seconds) ? Math.round(seconds * 8000) : Infinity);
  return new Int16Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + 2 * words));
}

export function floatsFromBase64(text) {
  const bytes = Buffer.from(text, 'base64');
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

/** Float samples at `rate` as 16-bit words at 8 kHz, the tool's input. */
export function wordsAt8k(floats, rate) {
  return Int16Array.from(resampleTo8k(floats, rate), (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32767))));
}

function parse(line) {
  const m = line.match(/delay\s+(-?\d+)\s+corr all\/active ([\d.-]+) \/ ([\d.-]+)\s+level\s+([+-][\d.]+) dB\s+LSD fft\s+([\d.]+)\s+mel\s+([\d.]+)\s+mel gain-removed\s+([\d.]+) dB\s+\((\d+) frames, (\d+) active\)/);
  if (!m) throw new Error(`unreadable quality line: ${line}`);
  const [delay, corrAll, corrActive, levelDb, lsdFft, lsdMel, lsdMelGainRemoved, frames, active] = m.slice(1).map(Number);
  return { delay, corrAll, corrActive, levelDb, lsdFft, lsdMel, lsdMelGainRemoved, frames, active };
}

/** Figures of `test` (floats at `rate`) against `reference` (8 kHz words); delay in 8 kHz samples. */
export function measure(reference, test, rate) {
  if (!existsSync(qualityTool)) throw new Error(`no quality tool at ${qualityTool}; build first`);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'p25-quality-'));
  try {
    const body = wordsAt8k(test, rate);
    const joined = new Int16Array(LEAD + body.length);
    joined.set(body, LEAD);
    writeFileSync(path.join(dir, 'reference.raw'), Buffer.from(reference.buffer, reference.byteOffset, reference.byteLength));
    writeFileSync(path.join(dir, 'test.raw'), Buffer.from(joined.buffer));
    const out = execFileSync(qualityTool, [path.join(dir, 'reference.raw'), path.join(dir, 'test.raw')]).toString();
    const figures = parse(out);
    return { ...figures, delay: figures.delay - LEAD };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The codec alone on the whole test speech, as bench/imbe_quality prints it. */
export function codecOnly() {
  const out = execFileSync(qualityTool).toString();
  const line = out.split('\n').find((l) => l.startsWith('this encoder + this decoder'));
  if (!line) throw new Error(`no codec round trip in the quality tool's output:\n${out}`);
  return parse(line);
}

export function describe(figures) {
  const f = figures;
  return `delay ${String(f.delay).padStart(5)}  corr all/active ${f.corrAll.toFixed(4)} / ${f.corrActive.toFixed(4)}  level ${f.levelDb >= 0 ? '+' : ''}${f.levelDb.toFixed(2)} dB  mel distance ${f.lsdMel.toFixed(2)} dB, gain removed ${f.lsdMelGainRemoved.toFixed(2)} dB  (${f.frames} frames, ${f.active} active)`;
}

// ---- Alignment per chunk ----
// A recorder that is restarted every 300 ms loses a few milliseconds of sound at each restart, so
// what a console heard drifts against what was spoken and one delay cannot align a long stretch.
// Each played chunk is instead placed where its log-energy envelope fits the input best, searched
// near where the chunk before it ended.

const ENV_WINDOW = 160;
const ENV_HOP = 8;

/** Log energy (dB) of 20 ms windows of 16-bit words every 1 ms, as the quality tool takes it. */
function envelope(x) {
  const n = Math.max(0, Math.floor((x.length - ENV_WINDOW) / ENV_HOP) + 1);
  const out = new Float64Array(n);
  for (let k = 0; k < n; k++) {
    let e = 0;
    for (let i = k * ENV_HOP; i < k * ENV_HOP + ENV_WINDOW; i++) e += x[i] * x[i];
    out[k] = 10 * Math.log10(1 + e / ENV_WINDOW);
  }
  return out;
}

function pearson(a, b, from, n) {
  let ma = 0;
  let mb = 0;
  for (let i = 0; i < n; i++) (ma += a[i]), (mb += b[from + i]);
  ma /= n;
  mb /= n;
  let sab = 0;
  let saa = 0;
  let sbb = 0;
  for (let i = 0; i < n; i++) {
    const da = a[i] - ma;
    const db = b[from + i] - mb;
    sab += da * db;
    saa += da * da;
    sbb += db * db;
  }
  return saa > 0 && sbb > 0 ? sab / Math.sqrt(saa * sbb) : 0;
}

/**
 * Places each chunk (16-bit words at 8 kHz, in playing order) in `reference` (8 kHz words). The first
 * chunk with a shape of its own is searched in the reference's first `firstSearch` samples, each
 * later one from `back` samples before to `ahead` samples after the end of the one before it; a
 * chunk without a shape (silence) is placed right after the one before it (the leading ones right
 * before the first placed). Returns each chunk's offset and fit, and the reference cut to match the
 * chunks joined.
 */
export function alignChunks(reference, chunks, { firstSearch = 24000, back = 160, ahead = 800 } = {}) {
  const refEnv = envelope(reference);
  const placed = [];
  let expected = null;
  for (const chunk of chunks) {
    const env = envelope(chunk);
    const flat = env.length < 2 || Math.max(...env) - Math.min(...env) < 3;
    if (flat) {
      placed.push({ offset: expected, fit: 0 });
      if (expected !== null) expected += chunk.length;
      continue;
    }
    const lo = expected === null ? 0 : Math.max(0, expected - back);
    const hi = Math.min(expected === null ? firstSearch : expected + ahead, reference.length - chunk.length);
    let best = { offset: Math.max(0, Math.min(expected ?? 0, reference.length - chunk.length)), fit: 0 };
    for (let o = lo; o <= hi; o += ENV_HOP) {
      const fit = pearson(env, refEnv, o / ENV_HOP, env.length);
      if (fit > best.fit) best = { offset: o, fit };
    }
    if (expected === null) {
      // The silent chunks before the first placed one lead up to it.
      let at = best.offset;
      for (let k = placed.length - 1; k >= 0; k--) placed[k].offset = Math.max(0, (at -= chunks[k].length));
    }
    placed.push(best);
    expected = best.offset + chunk.length;
  }
  for (const p of placed) p.offset ??= 0;
  const total = chunks.reduce((n, c) => n + c.length, 0);
  const matched = new Int16Array(total);
  let at = 0;
  chunks.forEach((chunk, k) => {
    matched.set(reference.subarray(placed[k].offset, placed[k].offset + chunk.length), at);
    at += chunk.length;
  });
  return { placed, matched };
}

// ---- What one console heard against what the other said ----

const asFloats = (words) => Float32Array.from(words, (v) => v / 32768);

// The fake device starts its file when the stream opens, which on a busy machine is up to a
// second before the recorder starts.
const FIRST_SEARCH = 12000;
const PIECE = 2400;

/**
 * A microphone chain's output (8 kHz words) placed in the speech it was fed in 300 ms pieces: how
 * the fake device's sound reached the console (on a busy machine, with pieces lost or repeated).
 */
export function placedInSpeech(speech, words) {
  const pieces = Array.from({ length: Math.ceil(words.length / PIECE) }, (_, k) => words.subarray(k * PIECE, (k + 1) * PIECE));
  const { matched } = alignChunks(speech, pieces, { firstSearch: FIRST_SEARCH, back: PIECE / 3, ahead: PIECE / 3 });
  return measure(matched, asFloats(words), 8000);
}

/** The chunks one after the other. */
export function joinWords(parts) {
  const all = new Int16Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (all.set(p, at), at + p.length), 0);
  return all;
}

/** Noise at the chunk's own level in every 20 ms frame: voice garbled into something that only follows its envelope. */
export function envelopeNoise(chunk, seed) {
  let state = seed >>> 0 || 1;
  const noise = () => ((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32) * 2 - 1;
  const out = new Int16Array(chunk.length);
  for (let at = 0; at < chunk.length; at += 160) {
    const frame = chunk.subarray(at, at + 160);
    const rms = Math.sqrt(frame.reduce((sum, v) => sum + v * v, 0) / frame.length);
    for (let i = 0; i < frame.length; i++) out[at + i] = Math.round(noise() * rms * Math.sqrt(3));
  }
  return out;
}

// What was heard must follow what was said well above the same sound against speech never said.
export const ABOVE_OTHER_SPEECH = 0.3;
// Voice, not just its envelope: the spectrum must follow the speech too, well closer than noise
// with the same envelope does. The codec alone keeps the band distance at 5.4 dB; the receive
// colouring chain adds its own shape.
const BAND_DISTANCE_DB = 11;
const BAND_MARGIN_DB = 2;
const sounds = (f, envelopeOnly) => f.corrAll > 0.6 && f.lsdMelGainRemoved < Math.min(BAND_DISTANCE_DB, envelopeOnly.lsdMelGainRemoved - BAND_MARGIN_DB);

/**
 * What was heard (8 kHz word chunks in playing order, played back to back so one delay holds for
 * all) against what was said (8 kHz words), with the controls: speech never said, and noise that
 * follows the heard chunks' envelope. `followsSpeech` holds when the heard correlation beats the
 * other speech's by ABOVE_OTHER_SPEECH; `sounds` tells for the heard and the other speech whether
 * they sound like what was said.
 */
export function heardAgainstSaid(said, chunks, otherSpeech) {
  const heard = asFloats(joinWords(chunks));
  const real = measure(said, heard, 8000);
  const other = measure(otherSpeech.subarray(0, said.length), heard, 8000);
  const garbled = measure(said, asFloats(joinWords(chunks.map((c, k) => envelopeNoise(c, k + 1)))), 8000);
  return {
    real,
    otherSpeech: other,
    garbled,
    followsSpeech: real.corrAll > other.corrAll + ABOVE_OTHER_SPEECH,
    sounds: { heard: sounds(real, garbled), otherSpeech: sounds(other, garbled) },
  };
}
