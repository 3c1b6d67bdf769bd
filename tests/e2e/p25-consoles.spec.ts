// Two consoles on the stand-in server with the P25 path on: speech from the fake microphone of one
// console, keyed with push-to-talk on the joined channel, reaches the other as IMBE packets and is
// heard at its output; what is heard is measured with the vocoder's quality tool against the speech
// as the speaker's microphone chain put it out.
import { expect, test } from './fixtures';
import { eventsOfLink } from './harness/drive';
import {
  heardChunks,
  listenAtMicrophone,
  listenAtOutput,
  microphoneChainOutput,
  microphoneSpeech,
  otherSpeechWords,
  p25Console,
  p25MicrophoneLaunchOptions,
  recordMicrophoneChain,
} from './p25Consoles';
import type { P25Window } from './p25Helpers.mjs';
import { codecOnly, describe, heardAgainstSaid, placedInSpeech, wordsAt8k, type QualityFigures } from './p25Quality.mjs';

test.use({ launchOptions: p25MicrophoneLaunchOptions });

const TALK_MS = 5000;

const frames = (packet: string) => Buffer.from(packet, 'base64').readUInt32LE(0);

test('speech keyed on one console is heard on the other, in order, shaped like what was spoken', async ({ page, context, dispatch, openHarness }) => {
  test.setTimeout(60_000);
  // Effects off and no transmission sounds, so the output holds the voice path alone.
  await dispatch.control('set', { radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false });
  const listener = await context.newPage();
  await listenAtOutput(listener);
  await listenAtMicrophone(page);
  await p25Console(page, openHarness, '2L-319');
  await p25Console(listener, openHarness, '2L-320', { noteDecoded: true });
  const speakerId = await page.evaluate(() => window.vp.dispatcherServerId);
  await recordMicrophoneChain(page);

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
  // Everything recorded goes out, however often the recorder restarts: only the start trim, the
  // two discarded frames and less than a frame left over are not sent.
  const spoken = await microphoneChainOutput(page);
  const sentSeconds = voice.reduce((n, v) => n + frames((v as unknown as { data: string }).data), 0) * 0.02;
  const keyedSeconds = spoken.to - spoken.from;
  expect(keyedSeconds - sentSeconds, `${sentSeconds.toFixed(3)} s sent of ${keyedSeconds.toFixed(3)} s recorded`).toBeLessThan(0.15);
  expect(sentSeconds - keyedSeconds).toBeLessThan(0.05);

  const heard = await heardChunks(listener);
  expect(new Set(heard.starts.map((s) => s.key))).toEqual(new Set([`voice_${speakerId}`]));
  const chunks = heard.chunks.map((c) => wordsAt8k(c, heard.rate));
  const heardSeconds = chunks.reduce((n, c) => n + c.length, 0) / 8000;
  // What was keyed, less the microphone's opening (slow on a busy machine), the start trim and
  // the discarded frames, plus the tail.
  expect(heardSeconds).toBeGreaterThan((TALK_MS / 1000) * 0.6);
  expect(heardSeconds).toBeLessThan(TALK_MS / 1000 + 1.2);

  // What was heard, the chunks joined, against what the speaker's microphone chain put out: the
  // chunks play back to back, so one delay holds for all of them. The controls: speech the
  // microphone never played, and noise that follows the heard chunks' envelope.
  const said = wordsAt8k(spoken.samples, spoken.rate);
  const verdict = heardAgainstSaid(said, chunks, otherSpeechWords);
  const { real, otherSpeech, garbled } = verdict;
  const line = (label: string, f: QualityFigures) => `${label.padEnd(34)} ${describe(f)}`;
  const report = [
    line('codec alone (bench/imbe_quality)', codecOnly()),
    line('microphone chain against the file', placedInSpeech(microphoneSpeech, said)),
    line('heard on the other console', real),
    line('  against speech never played', otherSpeech),
    line('  noise with the heard envelope', garbled),
    `  ${sentSeconds.toFixed(3)} s sent of ${keyedSeconds.toFixed(3)} s recorded; ${chunks.length} chunks over ${heardSeconds.toFixed(2)} s heard`,
  ];
  console.log(report.join('\n'));
  test.info().annotations.push({ type: 'quality', description: report.join('\n') });

  // In order, back to back: each chunk starts once the one before it has ended.
  heard.starts.slice(1).forEach((s, k) => {
    const before = heard.starts[k];
    expect(s.when, `chunk ${k + 1}`).toBeGreaterThanOrEqual(before.when + before.length / before.rate - 0.01);
  });
  expect(verdict.followsSpeech, report.join('\n')).toBe(true);
  expect(verdict.sounds, report.join('\n')).toEqual({ heard: true, otherSpeech: false });
});
