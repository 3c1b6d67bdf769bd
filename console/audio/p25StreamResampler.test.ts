import { describe, expect, it } from 'vitest';
import { StreamResampler } from './p25StreamResampler';

const sine = (freq: number, rate: number, seconds: number) => Float32Array.from({ length: Math.round(rate * seconds) }, (_, i) => Math.sin((2 * Math.PI * freq * i) / rate));

/** Level in dB (re a unit sine) of the `freq` component in the middle of `x`, away from the stream's start. */
function levelAt(x: Float32Array, freq: number, rate: number): number {
  const from = Math.round(0.1 * rate);
  const n = x.length - 2 * from;
  let re = 0;
  let im = 0;
  for (let i = 0; i < n; i++) {
    re += x[from + i] * Math.cos((2 * Math.PI * freq * (from + i)) / rate);
    im += x[from + i] * Math.sin((2 * Math.PI * freq * (from + i)) / rate);
  }
  return 20 * Math.log10((2 * Math.hypot(re, im)) / n);
}

/** The stream converted in blocks of `block` input samples, joined. */
function convert(input: Float32Array, from: number, to: number, block = 2400, flushTail = false): Float32Array {
  const resampler = new StreamResampler(from, to, { flushTail });
  const parts: Float32Array[] = [];
  for (let at = 0; at < input.length; at += block) parts.push(resampler.process(input.subarray(at, at + block)));
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
}

describe('StreamResampler', () => {
  const sweep = [100, 300, 1000, 2000, 2400, 3000, 3200, 3400];
  const pairs = [
    { from: 8000, to: 48000 },
    { from: 8000, to: 44100 },
    { from: 48000, to: 8000 },
    { from: 44100, to: 8000 },
  ];

  const withFlush = [...pairs.map((p) => ({ ...p, flushTail: false })), { from: 8000, to: 48000, flushTail: true }, { from: 8000, to: 44100, flushTail: true }];

  it.each(withFlush)('$from Hz -> $to Hz (flushTail $flushTail) keeps the band flat within 1 dB to 3.4 kHz', ({ from, to, flushTail }) => {
    for (const freq of sweep) {
      const out = convert(sine(freq, from, 1), from, to, 2400, flushTail);
      expect(Math.abs(levelAt(out, freq, to)), `${freq} Hz`).toBeLessThan(1);
    }
  });

  it.each([
    { what: 'images of 8 kHz voice at 48 kHz', from: 8000, to: 48000, freq: 3000, heardAt: 5000 },
    { what: 'images of 8 kHz voice at 44.1 kHz', from: 8000, to: 44100, freq: 1000, heardAt: 7000 },
    { what: '5 kHz folding into the codec band', from: 48000, to: 8000, freq: 5000, heardAt: 3000 },
    { what: '12 kHz folding into the codec band', from: 48000, to: 8000, freq: 12000, heardAt: 4000 - 0.001 },
    { what: '4.6 kHz folding to 3.4 kHz', from: 44100, to: 8000, freq: 4600, heardAt: 3400 },
  ])('$what stay 60 dB down', ({ from, to, freq, heardAt }) => {
    const out = convert(sine(freq, from, 1), from, to);
    expect(levelAt(out, heardAt, to)).toBeLessThan(-60);
  });

  it('blocks of any length make one stream: the same samples as the whole at once, and the right count', () => {
    const input = Float32Array.from({ length: 12345 }, (_, i) => Math.sin(i * 0.37) * Math.cos(i * 0.011));
    const whole = convert(input, 8000, 44100, input.length);
    for (const block of [1, 160, 2400, 7000]) {
      const blocks = convert(input, 8000, 44100, block);
      expect(blocks.length, `blocks of ${block}`).toBe(Math.ceil((input.length * 44100) / 8000));
      expect(Math.max(...blocks.map((v, i) => Math.abs(v - whole[i]))), `blocks of ${block}`).toBeLessThan(1e-6);
    }
  });

  it('lags by its half width, 3 ms, and passes a constant unchanged', () => {
    const click = new Float32Array(800);
    click[400] = 1;
    const out = convert(click, 8000, 48000);
    const peak = out.indexOf(Math.max(...out));
    expect(peak / 48000 - 400 / 8000).toBeCloseTo(0.003, 4);
    const level = convert(new Float32Array(4000).fill(0.25), 48000, 8000);
    expect(Math.max(...level.subarray(100).map((v) => Math.abs(v - 0.25)))).toBeLessThan(1e-5);
  });

  describe('with flushTail, as the receive path uses it', () => {
    const rate = 48000;
    const ms = rate / 1000;

    it('each block comes out whole and on time: a tone up to the block end plays in that block, none of it in the next', () => {
      const resampler = new StreamResampler(8000, rate, { flushTail: true });
      const tone = sine(440, 8000, 0.3);
      const first = resampler.process(tone);
      const next = resampler.process(new Float32Array(2400));
      expect(first.length).toBe(0.3 * rate);
      const rmsOf = (x: Float32Array) => Math.sqrt(x.reduce((s, v) => s + v * v, 0) / x.length);
      // The block's last 3 ms hold the tone at its level (a unit sine's RMS is 0.707).
      expect(rmsOf(first.subarray(first.length - 3 * ms)), "the tone's last 3 ms").toBeGreaterThan(0.6);
      // What reaches into the next block is the kernel's ringing of the last samples: under 0.3 ms of it, and small.
      expect(Math.max(...next.subarray(0.3 * ms).map(Math.abs)), 'the next block past its first 0.3 ms').toBeLessThan(0.01);
      // A click lands where it is, without the default's 3 ms lag.
      const click = new Float32Array(800);
      click[400] = 1;
      const out = new StreamResampler(8000, rate, { flushTail: true }).process(click);
      expect(out.indexOf(Math.max(...out)) / rate).toBeCloseTo(400 / 8000, 4);
    });

    it('blocks of one stream join without an audible edge: within -30 dB of the whole at once, right where they meet (a silent continuation gives -26 dB)', () => {
      const voiced = Float32Array.from({ length: 24000 }, (_, i) => {
        let s = 0;
        for (let h = 1; h < 25; h++) s += Math.sin((2 * Math.PI * 130 * (1 + (0.3 * i) / 24000) * h * i) / 8000 + h) / h;
        return 0.1 * s;
      });
      const signals = { '300 Hz': sine(300, 8000, 3), '3 kHz': sine(3000, 8000, 3), 'a voiced sweep': voiced };
      for (const [what, input] of Object.entries(signals)) {
        const whole = convert(input, 8000, rate, input.length, true);
        const blocks = convert(input, 8000, rate, 2400, true);
        expect(blocks.length, what).toBe(whole.length);
        let error = 0;
        let signal = 0;
        // The 3 ms before each join, where a block's end was computed ahead of its successor.
        for (let join = 0.3 * rate; join < whole.length; join += 0.3 * rate) {
          for (let i = join - 3 * ms; i < join + 3 * ms; i++) {
            error += (whole[i] - blocks[i]) ** 2;
            signal += whole[i] ** 2;
          }
        }
        expect(10 * Math.log10(error / signal), what).toBeLessThan(-30);
      }
    });
  });
});
