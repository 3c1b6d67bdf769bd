// Two consoles on the stand-in server with the P25 path on: speech from the fake microphone of one
// console, keyed with push-to-talk on the joined channel, reaches the other as IMBE packets and is
// heard at its output; what is heard is measured against the speech with the vocoder's quality tool.
import { expect, test } from './fixtures';
import { eventsOfLink } from './harness/drive';
import { heardChunks, listenAtOutput, microphoneSpeech, otherSpeechWords, p25Console, p25MicrophoneLaunchOptions } from './p25Consoles';
import type { P25Window } from './p25Helpers.mjs';
import { alignChunks, codecOnly, describe, measure, wordsAt8k, type QualityFigures } from './p25Quality.mjs';

test.use({ launchOptions: p25MicrophoneLaunchOptions });

const TALK_MS = 5000;

const join = (parts: Int16Array[]) => {
  const all = new Int16Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (all.set(p, at), at + p.length), 0);
  return all;
};

/** Each chunk placed in `speech` on its own, then the chunks joined measured against the speech so placed. */
// The fake device starts its file when the stream opens, just before the recorder starts.
const FIRST_SEARCH = 4000;

function measureHeard(chunks: Int16Array[], speech: Int16Array) {
  const { placed, matched } = alignChunks(speech, chunks, { firstSearch: FIRST_SEARCH });
  const figures = measure(matched, Float32Array.from(join(chunks), (v) => v / 32768), 8000);
  return { fit: median(placed.map((p) => p.fit)), placed, matched, figures };
}

const frames = (packet: string) => Buffer.from(packet, 'base64').readUInt32LE(0);

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test('speech keyed on one console is heard on the other, in order, shaped like what was spoken', async ({ page, context, dispatch, openHarness }) => {
  test.setTimeout(60_000);
  // Effects off and no transmission sounds, so the output holds the voice path alone.
  await dispatch.control('set', { radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false });
  const listener = await context.newPage();
  await listenAtOutput(listener);
  await p25Console(page, openHarness, '2L-319');
  await p25Console(listener, openHarness, '2L-320', { noteDecoded: true });
  const speakerId = await page.evaluate(() => window.vp.dispatcherServerId);

  await page.evaluate(() => window.vp.startPtt());
  await page.waitForTimeout(TALK_MS);
  await page.evaluate(() => window.vp.stopPtt());

  // Every voice packet the speaker sent, the tail after its setTalking false, has been decoded
  // by the listener and has started playing.
  const sentVoice = async () => {
    const events = await eventsOfLink(dispatch, 0);
    const released = events.findIndex((e) => e.event === 'setTalking' && e.payload === false);
    // A packet of no frames (a chunk the start trim took whole, an empty tail) has nothing to play.
    const voice = events.filter((e) => e.event === 'voice' && frames((e.payload as { data: string }).data) > 0);
    const tailSent = released >= 0 && events.slice(released).some((e) => e.event === 'voice');
    const listened = await listener.evaluate(() => {
      const w = window as unknown as P25Window;
      return { decoded: w.__decodedVoiceCount, started: w.__voiceStarts.length };
    });
    return { voice: voice.map((e) => e.payload as { encoding: string; frequency: string }), tailSent, ...listened };
  };
  await expect.poll(async () => {
    const s = await sentVoice();
    return { tailSent: s.tailSent, decoded: s.decoded - s.voice.length, started: s.started - s.voice.length };
  }, { timeout: 15000 }).toEqual({ tailSent: true, decoded: 0, started: 0 });
  const { voice } = await sentVoice();
  expect(new Set(voice.map((v) => `${v.encoding} on ${v.frequency}`)), 'no chunk fell back to the recorder payload').toEqual(new Set(['imbe on 154.755']));

  const heard = await heardChunks(listener);
  expect(new Set(heard.starts.map((s) => s.key))).toEqual(new Set([`voice_${speakerId}`]));
  const chunks = heard.chunks.map((c) => wordsAt8k(c, heard.rate));
  const heardSeconds = chunks.reduce((n, c) => n + c.length, 0) / 8000;
  // What was keyed, less the microphone's opening (slow on a busy machine), the start trim and
  // the discarded frames, plus the tail.
  expect(heardSeconds).toBeGreaterThan((TALK_MS / 1000) * 0.6);
  expect(heardSeconds).toBeLessThan(TALK_MS / 1000 + 1.2);

  const real = measureHeard(chunks, microphoneSpeech);
  // The control: the same chunks placed the same way in speech the microphone never played.
  const otherSpeech = measureHeard(chunks, otherSpeechWords);
  const line = (label: string, f: QualityFigures) => `${label.padEnd(34)} ${describe(f)}`;
  const report = [
    line('codec alone (bench/imbe_quality)', codecOnly()),
    line('heard on the other console', real.figures),
    line('  against speech never played', otherSpeech.figures),
    `  chunk fit median ${real.fit.toFixed(3)}, in speech never played ${otherSpeech.fit.toFixed(3)}; ` +
      `${chunks.length} chunks over ${heardSeconds.toFixed(2)} s, placed from ${(real.placed[0].offset / 8000).toFixed(3)} s to ` +
      `${((real.placed.at(-1)!.offset + chunks.at(-1)!.length) / 8000).toFixed(3)} s of the speech`,
  ];
  console.log(report.join('\n'));
  test.info().annotations.push({ type: 'quality', description: report.join('\n') });

  // In order, back to back: each chunk starts once the one before it has ended.
  heard.starts.slice(1).forEach((s, k) => {
    const before = heard.starts[k];
    expect(s.when, `chunk ${k + 1}`).toBeGreaterThanOrEqual(before.when + before.length / before.rate - 0.01);
  });
  expect(real.figures.corrAll, report.join('\n')).toBeGreaterThan(otherSpeech.figures.corrAll + 0.3);
});
