// Rate conversion of a continuous stream in script: Kaiser-windowed sinc, evaluated through a
// polyphase table. The platform's own conversion interpolates linearly (a 4 dB loss at 3 kHz from
// 8 kHz, images above 4 kHz); this one keeps the codec band flat to 3.4 kHz and puts 70 dB under
// what lies beyond 4.2 kHz, going up or down. State carries over from one block to the next, so
// blocks of one stream join without an edge. By default the output lags the input by the kernel's
// half width and the last half width of a block comes out with the next block; with `flushTail`
// there is no lag and each block comes out whole, the kernel reaching past its end into a
// continuation predicted from the block's own end.

const CUTOFF_HZ = 3800;
/** Half the kernel's span; also the delay it adds. */
const HALF_WIDTH_S = 0.003;
const KAISER_BETA = 6.76; // about 70 dB in the stop band
// Rate pairs needing more phases than this (none of the usual ones) compute each tap as they go.
const MAX_TABLE_PHASES = 4096;
// The prediction of what follows a block: an all-pole fit of this order over this many samples.
const PREDICTION_ORDER = 16;
const PREDICTION_SPAN = 256;

function gcd(a: number, b: number): number {
  while (b) [a, b] = [b, a % b];
  return a;
}

function besselI0(x: number): number {
  let sum = 1;
  let term = 1;
  for (let k = 1; k < 50; k++) {
    term *= (x / (2 * k)) ** 2;
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

export class StreamResampler {
  /** Output samples per `down` input samples. */
  private readonly up: number;
  private readonly down: number;
  /** Kernel half width in input samples. */
  private readonly half: number;
  private readonly band: number;
  private readonly table: Float32Array[] | null;
  // Input from absolute index `start` on; indices before 0 are silence.
  private buffer: Float32Array;
  private start: number;
  private received = 0;
  private produced = 0;
  private readonly flushTail: boolean;

  constructor(fromRate: number, toRate: number, { flushTail = false } = {}) {
    this.flushTail = flushTail;
    const g = gcd(Math.round(fromRate), Math.round(toRate));
    this.up = Math.round(toRate) / g;
    this.down = Math.round(fromRate) / g;
    this.half = Math.ceil(HALF_WIDTH_S * fromRate);
    this.band = (2 * Math.min(CUTOFF_HZ, 0.475 * Math.min(fromRate, toRate))) / fromRate;
    this.table = this.up <= MAX_TABLE_PHASES ? Array.from({ length: this.up }, (_, p) => this.taps(p / this.up)) : null;
    this.buffer = new Float32Array(2 * this.half + 1);
    this.start = -this.buffer.length;
  }

  /** How far the newest output's kernel reaches past the newest input: half of it with `flushTail`, else nothing. */
  private get lookahead(): number {
    return this.flushTail ? this.half : 0;
  }

  /** The next block of the stream converted; all blocks together hold ceil(input x up / down) samples. */
  process(input: Float32Array): Float32Array {
    if (this.up === this.down) return input.slice();
    this.append(input);
    const total = this.received === 0 ? 0 : Math.floor((this.received * this.up - 1) / this.down) + 1;
    const out = new Float32Array(total - this.produced);
    const span = 2 * this.half + 1;
    const reach = this.lookahead > 0 ? this.withPredictedContinuation() : this.buffer;
    for (let i = 0; i < out.length; i++) {
      const q = (this.produced + i) * this.down;
      const phase = q % this.up;
      const first = (q - phase) / this.up - 2 * this.half + this.lookahead - this.start;
      const taps = this.table ? this.table[phase] : this.taps(phase / this.up);
      let sum = 0;
      for (let j = 0; j < span; j++) sum += reach[first + j] * taps[j];
      out[i] = sum;
    }
    this.produced = total;
    this.dropConsumed();
    return out;
  }

  // Taps for an output whose centre lies `fraction` of an input sample past an input sample,
  // normalised so that every phase passes a constant unchanged.
  private taps(fraction: number): Float32Array {
    const span = 2 * this.half + 1;
    const taps = new Float32Array(span);
    const norm = besselI0(KAISER_BETA);
    let sum = 0;
    for (let j = 0; j < span; j++) {
      const d = fraction + this.half - j;
      if (Math.abs(d) > this.half) continue;
      const x = this.band * d;
      const sinc = x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
      const r = d / this.half;
      taps[j] = this.band * sinc * (besselI0(KAISER_BETA * Math.sqrt(1 - r * r)) / norm);
      sum += taps[j];
    }
    for (let j = 0; j < span; j++) taps[j] /= sum;
    return taps;
  }

  private append(input: Float32Array): void {
    const joined = new Float32Array(this.buffer.length + input.length);
    joined.set(this.buffer);
    joined.set(input, this.buffer.length);
    this.buffer = joined;
    this.received += input.length;
  }

  // The input so far followed by the `lookahead` samples an all-pole fit of its end predicts (the
  // autocorrelation method, so the fit is stable); silence predicts silence. The next block
  // replaces the prediction with what really follows.
  private withPredictedContinuation(): Float32Array {
    const n = Math.min(PREDICTION_SPAN, this.buffer.length);
    const past = this.buffer.subarray(this.buffer.length - n);
    const order = Math.min(PREDICTION_ORDER, n - 1);
    const r = new Float64Array(order + 1);
    for (let lag = 0; lag <= order; lag++) {
      let sum = 0;
      for (let i = lag; i < n; i++) sum += past[i] * past[i - lag];
      r[lag] = sum;
    }
    const extended = new Float32Array(this.buffer.length + this.lookahead);
    extended.set(this.buffer);
    if (!(r[0] > 0)) return extended;
    // A faint noise floor keeps the fit well conditioned on pure tones.
    r[0] *= 1 + 1e-6;
    const a = new Float64Array(order + 1);
    let error = r[0];
    for (let m = 1; m <= order; m++) {
      let acc = r[m];
      for (let k = 1; k < m; k++) acc -= a[k] * r[m - k];
      const reflection = acc / error;
      const previous = a.slice();
      a[m] = reflection;
      for (let k = 1; k < m; k++) a[k] = previous[k] - reflection * previous[m - k];
      error *= 1 - reflection * reflection;
      if (!(error > 0)) break;
    }
    for (let at = this.buffer.length; at < extended.length; at++) {
      let sum = 0;
      for (let k = 1; k <= order; k++) sum += a[k] * extended[at - k];
      extended[at] = sum;
    }
    return extended;
  }

  // Keeps what the next output still reaches back to, and what the prediction is fitted on.
  private dropConsumed(): void {
    let next = Math.floor((this.produced * this.down) / this.up) - 2 * this.half + this.lookahead;
    if (this.lookahead > 0) next = Math.min(next, this.received - PREDICTION_SPAN);
    const drop = Math.max(0, next - this.start);
    if (drop === 0) return;
    this.buffer = this.buffer.slice(drop);
    this.start += drop;
  }
}
