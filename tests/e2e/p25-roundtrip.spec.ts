// Speech through the whole P25 path in one page, measured with the vocoder's quality tool against
// what went in: what one console sends and another plays, without the realtime link between them.
import { expect, test } from './fixtures';
import { openP25Lab, type P25Window } from './p25Lab';
import { describe, floatsFromBase64, measure, speechWords } from './p25Quality.mjs';
// @ts-expect-error plain ESM module without type declarations
import { speechPackets } from '../dispatch-server/imbeVoice.mjs';
// @ts-expect-error plain ESM module without type declarations
import { wavFile } from '../dispatch-server/wav.mjs';

test.describe.configure({ mode: 'parallel' });

const SECONDS = 6;

test('speech sent in 300 ms chunks and played back keeps its shape', async ({ page, dispatch }) => {
  const lab = await openP25Lab(page, dispatch);
  const speech = speechWords(SECONDS);
  const trip = await page.evaluate((words) => (window as unknown as P25Window).__p25RoundTrip(words), Array.from(speech));
  expect(trip.chunks).toBe(SECONDS / 0.3);
  expect(trip.packets, 'a packet a chunk, and the tail').toBe(trip.chunks + 1);
  const figures = measure(speech, floatsFromBase64(trip.output), trip.rate);
  test.info().annotations.push({ type: 'quality', description: describe(figures) });
  // The output leads by the start trim and the 2 discarded frames (376 samples), less the codec's
  // own delay (about 20) and the receive rate change's 3 ms (24): within a millisecond of -328.
  expect(Math.abs(figures.delay - -328)).toBeLessThanOrEqual(8);
  // The codec alone reaches 0.96 and 5.4 dB; frames sent as silence and the level set per chunk
  // cost the difference (0.80 and 7.8 dB here).
  expect(figures.corrActive).toBeGreaterThan(0.78);
  expect(figures.lsdMelGainRemoved).toBeLessThan(8.3);
  expect(lab.pageErrors).toEqual([]);
});

test("a player's speech made by the stand-in server plays in the console", async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const speech = speechWords(SECONDS);
  const packets: string[] = await speechPackets(wavFile(Float32Array.from(speech, (v) => v / 32768), 8000));
  expect(packets).toHaveLength(Math.ceil((SECONDS * 50) / 15));
  const played = await page.evaluate(async (packets) => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    for (const packet of packets) engine.playAudio('voice_12', packet, 'imbe');
    await w.__until(() => w.__queued.length === packets.length);
    const all = new Float32Array(w.__queued.reduce((n, q) => n + q.samples.length, 0));
    w.__queued.reduce((at, q) => (all.set(q.samples, at), at + q.samples.length), 0);
    return { output: w.__floatsToBase64(all), rate: w.__queued[0].rate };
  }, packets);
  const figures = measure(speech, floatsFromBase64(played.output), played.rate);
  test.info().annotations.push({ type: 'quality', description: describe(figures) });
  // Nothing trimmed or discarded: the decoder's own delay (about 12 samples) and the rate change's 24.
  expect(Math.abs(figures.delay - 36)).toBeLessThanOrEqual(8);
  // The stand-in's encoder sends its quiet frames as silence too (0.72 and 8.2 dB here).
  expect(figures.corrActive).toBeGreaterThan(0.7);
  expect(figures.lsdMelGainRemoved).toBeLessThan(8.6);
});
