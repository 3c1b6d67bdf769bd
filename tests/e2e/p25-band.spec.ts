// The P25 path's rate changes in Chromium, swept with sines: the transmit conversion of a decoded
// chunk (the platform's graph behind its anti-aliasing biquads), and the script conversion of a
// continuous stream that the microphone tap and the receive side use. The codec band must come
// through flat and what lies beyond it must not fold into it or leave images.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from './fixtures';

test.describe.configure({ mode: 'parallel' });

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SWEEP = [100, 300, 1000, 2000, 2400, 2800, 3000, 3200, 3400];

type Conversion = 'chunk' | 'stream';

async function openConversions(page: import('@playwright/test').Page): Promise<void> {
  const bundle = await build({
    stdin: {
      contents: "export { resampleMono } from './p25Resample'; export { StreamResampler } from './p25StreamResampler';",
      resolveDir: path.join(repo, 'console/audio'),
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: '__rate',
  });
  await page.setContent('<html><body></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
}

/** Level in dB, re the input's, of each probe's component `heardAt(freq)` after the conversion. */
function levels(page: import('@playwright/test').Page, conversion: Conversion, from: number, to: number, probes: Array<{ freq: number; heardAt: number }>) {
  return page.evaluate(
    async ({ conversion, from, to, probes }) => {
      const rate = (window as any).__rate;
      const out: number[] = [];
      for (const { freq, heardAt } of probes) {
        const input = Float32Array.from({ length: Math.round(0.6 * from) }, (_, i) => 0.5 * Math.sin((2 * Math.PI * freq * i) / from));
        const y: Float32Array = conversion === 'chunk' ? await rate.resampleMono(input, from, to) : new rate.StreamResampler(from, to).process(input);
        // The middle, away from the edges of the chunk and the filters' settling.
        const at = Math.round(0.1 * to);
        const n = Math.round(0.4 * to);
        let re = 0;
        let im = 0;
        for (let i = 0; i < n; i++) {
          const phase = (2 * Math.PI * heardAt * (at + i)) / to;
          re += y[at + i] * Math.cos(phase);
          im += y[at + i] * Math.sin(phase);
        }
        out.push(20 * Math.log10((2 * Math.hypot(re, im)) / n / 0.5));
      }
      return out;
    },
    { conversion, from, to, probes },
  );
}

const flatCases: Array<{ conversion: Conversion; from: number; to: number; what: string }> = [
  { what: 'transmit, a decoded 48 kHz chunk', conversion: 'chunk', from: 48000, to: 8000 },
  { what: 'transmit, a decoded 44.1 kHz chunk', conversion: 'chunk', from: 44100, to: 8000 },
  { what: 'transmit, the 48 kHz microphone stream', conversion: 'stream', from: 48000, to: 8000 },
  { what: 'receive, to a 48 kHz playback context', conversion: 'stream', from: 8000, to: 48000 },
  { what: 'receive, to a 44.1 kHz playback context', conversion: 'stream', from: 8000, to: 44100 },
];

for (const c of flatCases) {
  test(`${c.what}: flat within 1 dB to 3.4 kHz`, async ({ page }) => {
    await openConversions(page);
    const db = await levels(page, c.conversion, c.from, c.to, SWEEP.map((freq) => ({ freq, heardAt: freq })));
    const report = SWEEP.map((f, i) => `${f} Hz ${db[i].toFixed(2)} dB`).join(', ');
    test.info().annotations.push({ type: 'response', description: report });
    for (const level of db) expect(Math.abs(level), report).toBeLessThan(1);
  });
}

// Where a tone beyond the band would land: folded into the band going down, an image going up.
const stopCases: Array<{ conversion: Conversion; from: number; to: number; what: string; probes: Array<{ freq: number; heardAt: number; below: number }> }> = [
  {
    what: 'transmit, a decoded 48 kHz chunk',
    conversion: 'chunk',
    from: 48000,
    to: 8000,
    // At least as deep as the eighth-order Butterworth at 3.6 kHz that the filter was meant to be.
    probes: [
      { freq: 4600, heardAt: 3400, below: -17 },
      { freq: 5000, heardAt: 3000, below: -24 },
      { freq: 6000, heardAt: 2000, below: -37 },
      { freq: 10000, heardAt: 2000, below: -60 },
    ],
  },
  {
    what: 'receive, to a 48 kHz playback context',
    conversion: 'stream',
    from: 8000,
    to: 48000,
    probes: [
      { freq: 3000, heardAt: 5000, below: -60 },
      { freq: 1000, heardAt: 7000, below: -60 },
      { freq: 1000, heardAt: 9000, below: -60 },
    ],
  },
  {
    what: 'transmit, the 48 kHz microphone stream',
    conversion: 'stream',
    from: 48000,
    to: 8000,
    probes: [
      { freq: 4600, heardAt: 3400, below: -60 },
      { freq: 10000, heardAt: 2000, below: -60 },
    ],
  },
];

for (const c of stopCases) {
  test(`${c.what}: nothing beyond the band folds into it or leaves an image`, async ({ page }) => {
    await openConversions(page);
    const db = await levels(page, c.conversion, c.from, c.to, c.probes);
    c.probes.forEach((p, i) => expect(db[i], `${p.freq} Hz heard at ${p.heardAt} Hz`).toBeLessThan(p.below));
  });
}
