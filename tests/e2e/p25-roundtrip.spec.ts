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
  // own delay (about 20; the receive rate change adds none): within a millisecond of -352.
  expect(Math.abs(figures.delay - -352)).toBeLessThanOrEqual(8);
  // The codec alone reaches 0.96 and 5.4 dB; frames sent as silence and the level set per chunk
  // cost the difference (0.80 and 7.8 dB here).
  expect(figures.corrActive).toBeGreaterThan(0.78);
  expect(figures.lsdMelGainRemoved).toBeLessThan(8.3);
  expect(lab.pageErrors).toEqual([]);
});

test('speech coded from the microphone stream, in blocks of any length, keeps its shape', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const speech = speechWords(SECONDS);
  const played = await page.evaluate(async (words) => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    // The microphone's samples at 48 kHz, as the tap hands them over: uneven stretches of one stream.
    const at8k = Float32Array.from(words, (v) => v / 32768);
    const ctx = new OfflineAudioContext(1, at8k.length * 6, 48000);
    const buffer = ctx.createBuffer(1, at8k.length, 8000);
    buffer.getChannelData(0).set(at8k);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.start();
    const mic = (await ctx.startRendering()).getChannelData(0);
    await engine.processRecordingChunk(w.__wav(new Float32Array(480), 48000));
    const encoder = engine._p25Encoder;
    encoder.reset();
    const packets: string[] = [];
    for (let at = 0, k = 0; at < mic.length; k++) {
      const n = [14000, 15300, 128, 14400][k % 4];
      const text = encoder.encodeSamples(mic.subarray(at, at + n), 48000);
      if (text) packets.push(text);
      at += n;
    }
    const tail = encoder.flush();
    if (tail) packets.push(tail);
    for (const packet of packets) engine.playAudio('voice_mic', packet, 'imbe');
    await w.__until(() => w.__queued.length === packets.length, 30000);
    const all = new Float32Array(w.__queued.reduce((n, q) => n + q.samples.length, 0));
    w.__queued.reduce((at, q) => (all.set(q.samples, at), at + q.samples.length), 0);
    return { output: w.__floatsToBase64(all), rate: w.__queued[0].rate };
  }, Array.from(speech));
  const figures = measure(speech, floatsFromBase64(played.output), played.rate);
  test.info().annotations.push({ type: 'quality', description: describe(figures) });
  // Less lead than the chunks above: the stream's own rate change lags too (-293 here).
  expect(Math.abs(figures.delay - -293)).toBeLessThanOrEqual(8);
  // The level is still set per stretch; the stream has no chunk edges (0.83 and 7.2 dB here).
  expect(figures.corrActive).toBeGreaterThan(0.8);
  expect(figures.lsdMelGainRemoved).toBeLessThan(7.7);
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
  // Nothing trimmed or discarded, and the receive rate change adds no lag: the decoder's own delay (about 12 samples).
  expect(Math.abs(figures.delay - 12)).toBeLessThanOrEqual(8);
  // The stand-in's encoder sends its quiet frames as silence too (0.72 and 8.2 dB here).
  expect(figures.corrActive).toBeGreaterThan(0.7);
  expect(figures.lsdMelGainRemoved).toBeLessThan(8.6);
});
