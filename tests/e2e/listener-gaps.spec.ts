// A player's P25 speech as a listening console hears it: the stand-in speaks a steady tone as
// vocoder packets at the pace of real speech, and the console's output must carry it without a
// gap or a dip where one packet hands over to the next.
import { expect, test } from './fixtures';
import { listenAtOutput, p25Console } from './p25Consoles';
import type { P25Window } from './p25Helpers.mjs';
import { floatsFromBase64 } from './p25Quality.mjs';
import config from './playwright.config';
import { between, max, min, rms } from './windows.mjs';
// @ts-expect-error plain ESM module without type declarations
import { wavFile } from '../dispatch-server/wav.mjs';

test.use({ launchOptions: { ...config.use?.launchOptions, args: [...(config.use?.launchOptions?.args ?? []), '--autoplay-policy=no-user-gesture-required'] } });

const TONE_SECONDS = 3;
const TALKER = 7;

test("one talker's packets that arrive in time play back to back, with no gap and no fade-in between them", async ({ page, dispatch, openHarness }) => {
  test.setTimeout(60_000);
  // Effects off and no transmission sounds, so the output holds the voice path alone.
  await dispatch.control('set', { radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false });
  await listenAtOutput(page);
  await p25Console(page, openHarness, '2L-320', { noteDecoded: true });
  // When each decoded packet reached the voice queue, on the playback context's clock.
  await page.evaluate(() => {
    const w = window as unknown as Record<string, any>;
    const engine = window.vp.audioEngine()!;
    const queue = engine.queueDecodedVoiceBuffer.bind(engine);
    w.__queuedAt = [];
    engine.queueDecodedVoiceBuffer = (key: string, buffer: AudioBuffer) => {
      w.__queuedAt.push(engine.audioContext.currentTime);
      queue(key, buffer);
    };
  });

  const rate = 8000;
  const tone = Float32Array.from({ length: TONE_SECONDS * rate }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 440 * i) / rate));
  const wav = Buffer.from(wavFile(tone, rate)).toString('base64');
  const spoken = (await dispatch.control('imbe-speech', { serverId: TALKER, frequency: 154.755, wav })) as { packets: number };
  expect(spoken.packets).toBeGreaterThanOrEqual(9);

  const heard = await page.evaluate(async (packets) => {
    const w = window as unknown as P25Window & Record<string, any>;
    const ctx = window.vp.audioEngine()!.audioContext as AudioContext;
    const giveUp = performance.now() + 20000;
    while (w.__voiceStarts.length < packets && performance.now() < giveUp) await new Promise((r) => setTimeout(r, 20));
    const starts = w.__voiceStarts;
    const end = Math.max(...starts.map((s) => s.when + s.length / s.rate));
    // The capture hands blocks over about 21 ms after they were rendered.
    while (ctx.currentTime < end + 0.1) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    const from = starts[0].when;
    const samples = w.__tap.samples(ctx, from, end) as Float32Array;
    const bytes = new Uint8Array(samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { starts, queuedAt: w.__queuedAt as number[], from, rate: ctx.sampleRate, samples: btoa(text) };
  }, spoken.packets);

  // Every packet was decoded and started; fewer would leave the boundaries below with nothing to check.
  expect(heard.starts.length, 'packets started at the listener').toBe(spoken.packets);
  const out = floatsFromBase64(heard.samples);
  const at = (t: number) => Math.round((t - heard.from) * heard.rate);
  const ms = Math.round(heard.rate / 1000);
  /** RMS of the output over `length` samples from `start` (negative: before it). */
  const level = (t: number, length: number, what: string) => {
    const [from, to] = length > 0 ? [at(t), at(t) + length] : [at(t) + length, at(t)];
    return rms(between(out, from, to, what), what);
  };
  const boundaries = heard.starts.slice(1).map((next, k) => {
    const before = heard.starts[k];
    const ends = before.when + before.length / before.rate;
    return { k: k + 1, ends, gapMs: (next.when - ends) * 1000, inTime: heard.queuedAt[k + 1] < ends, next: next.when };
  });
  const inTime = boundaries.filter((b) => b.inTime);
  // A busy machine may deliver a packet late; those may leave a gap, the others may not.
  expect(inTime.length, 'packets that arrived before the one ahead of them had ended').toBeGreaterThanOrEqual(Math.floor(boundaries.length / 2));
  const after = (b: (typeof inTime)[number]) => level(b.next, 5 * ms, `packet ${b.k}'s first 5 ms`);
  const ahead = (b: (typeof inTime)[number]) => level(b.next, -10 * ms, `the 10 ms before packet ${b.k}`);
  const ratios = inTime.map((b) => after(b) / ahead(b));
  console.log(
    `${inTime.length} of ${boundaries.length} packets in time; largest gap ${max(inTime.map((b) => b.gapMs), 'gaps').toFixed(2)} ms;` +
      ` lowest level of a packet's first 5 ms ${min(ratios, 'level ratios').toFixed(2)} of the 10 ms before`,
  );
  for (const b of inTime) {
    expect(b.gapMs, `gap before packet ${b.k}`).toBeLessThanOrEqual(2);
    expect(b.gapMs, `overlap before packet ${b.k}`).toBeGreaterThan(-0.1);
    // The first 5 ms of the packet sound as loud as the 10 ms before it: no fade from zero.
    expect(ahead(b), `sound before packet ${b.k}`).toBeGreaterThan(0.01);
    expect(after(b) / ahead(b), `level of packet ${b.k}'s first 5 ms against the 10 ms before`).toBeGreaterThan(0.6);
  }
});
