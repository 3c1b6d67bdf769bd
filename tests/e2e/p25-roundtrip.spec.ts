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
  // The output leads by the start trim and the 2 discarded frames, less the codec's own delay.
  expect(figures.delay).toBeGreaterThan(-400);
  expect(figures.delay).toBeLessThan(-250);
  // The codec alone reaches 0.96 and 5.4 dB; frames sent as silence cost most of the difference.
  expect(figures.corrActive).toBeGreaterThan(0.7);
  expect(figures.lsdMelGainRemoved).toBeLessThan(9);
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
  expect(figures.delay, 'nothing trimmed or discarded').toBeGreaterThanOrEqual(0);
  expect(figures.delay).toBeLessThan(200);
  expect(figures.corrActive).toBeGreaterThan(0.65);
  expect(figures.lsdMelGainRemoved).toBeLessThan(9);
});
