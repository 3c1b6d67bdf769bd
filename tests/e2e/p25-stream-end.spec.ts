// The end of what a P25 talker says, as a listening console hears it: the last packet of a spurt
// plays whole when it arrives, and nothing of it is left to sound at the start of the talker's
// next packet, however much later that comes. The stand-in speaks as a player's radio would.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { listenAtOutput, p25Console } from './p25Consoles';
import type { P25Window, VoiceStart } from './p25Helpers.mjs';
import { floatsFromBase64, speechWords } from './p25Quality.mjs';
import { envelope } from './audioAnalysis';
import { firstIndex, lastIndex, max, tail, timeline } from './windows.mjs';
import config from './playwright.config';
// @ts-expect-error plain ESM module without type declarations
import { wavFile } from '../dispatch-server/wav.mjs';

test.use({ launchOptions: { ...config.use?.launchOptions, args: [...(config.use?.launchOptions?.args ?? []), '--autoplay-policy=no-user-gesture-required'] } });

const TALKER = 7;
const FREQUENCY = 154.755;
const FRAMES_PER_PACKET = 15;
const PACKET_MS = 300;

/** A packet of all-zero vectors: the silence a radio sends while keyed. */
const zeroPacket = () => {
  const bytes = Buffer.alloc(4 + 16 * FRAMES_PER_PACKET);
  bytes.writeUInt32LE(FRAMES_PER_PACKET, 0);
  return bytes.toString('base64');
};

const rms = (x: Float32Array) => Math.sqrt(x.reduce((s, v) => s + v * v, 0) / x.length);

/** Samples [from, to) of a context second window, which must hold something. */
function windowOf(samples: Float32Array, rate: number, origin: number, from: number, to: number, what: string): Float32Array {
  return timeline(origin, 1 / rate).window(samples, from, to, what);
}

async function signedInListener(page: Page, dispatch: { control(name: string, body?: unknown): Promise<unknown> }, openHarness: (target?: Page) => Promise<void>) {
  // Effects off and no transmission sounds, so the output holds the voice path alone.
  await dispatch.control('set', { radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false });
  await listenAtOutput(page);
  await p25Console(page, openHarness, '2L-320', { noteDecoded: true });
}

/** Waits until `count` decoded chunks have started and the context's clock is `seconds` past the end of the last. */
async function silenceAfter(page: Page, count: number, seconds: number): Promise<void> {
  await page.evaluate(async ({ count, seconds }) => {
    const w = window as unknown as P25Window;
    const ctx = window.vp.audioEngine()!.audioContext as AudioContext;
    const giveUp = performance.now() + 20000;
    while (w.__voiceStarts.length < count && performance.now() < giveUp) await new Promise((r) => setTimeout(r, 20));
    if (w.__voiceStarts.length < count) throw new Error(`${w.__voiceStarts.length} of ${count} chunks started`);
    const end = Math.max(...w.__voiceStarts.map((s) => s.when + s.length / s.rate));
    while (ctx.currentTime < end + seconds) await new Promise((r) => setTimeout(r, 20));
  }, { count, seconds });
}

/** Waits for `count` decoded chunks to have started and played; the output from the first start on. */
async function heard(page: Page, count: number): Promise<{ starts: VoiceStart[]; origin: number; rate: number; samples: Float32Array }> {
  const result = await page.evaluate(async (count) => {
    const w = window as unknown as P25Window & Record<string, any>;
    const ctx = window.vp.audioEngine()!.audioContext as AudioContext;
    const giveUp = performance.now() + 20000;
    while (w.__voiceStarts.length < count && performance.now() < giveUp) await new Promise((r) => setTimeout(r, 20));
    const starts = w.__voiceStarts as VoiceStart[];
    if (starts.length < count) throw new Error(`${starts.length} of ${count} chunks started`);
    const end = Math.max(...starts.map((s) => s.when + s.length / s.rate));
    // The capture hands blocks over about 21 ms after they were rendered.
    while (ctx.currentTime < end + 0.15) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    const origin = starts[0].when;
    return { starts, origin, rate: ctx.sampleRate, samples: w.__tap.base64(w.__tap.samples(ctx, origin, end + 0.1)) as string };
  }, count);
  return { ...result, samples: floatsFromBase64(result.samples) };
}

test('all-zero packets after speech and a keyed pause play as silence', async ({ page, dispatch, openHarness }) => {
  test.setTimeout(60_000);
  await signedInListener(page, dispatch, openHarness);
  // Speech at a radio's full level, cut after its last loud frame so its final packet ends in voice.
  const words = speechWords(3);
  const peak = words.reduce((m, v) => Math.max(m, Math.abs(v)), 1);
  const level = (v: number) => (0.95 * v) / peak;
  let cut = words.length - (words.length % 160);
  while (cut > 160 && rms(Float32Array.from(words.subarray(cut - 160, cut), level)) < 0.2) cut -= 160;
  const speech = Float32Array.from(words.subarray(0, cut), level);
  await dispatch.control('talk', { serverId: TALKER, frequency: FREQUENCY, state: true });
  const wav = Buffer.from(wavFile(speech, 8000)).toString('base64');
  const spoken = (await dispatch.control('imbe-speech', { serverId: TALKER, frequency: FREQUENCY, wav, talking: false })) as { packets: number };
  // A pause after the speech has played, the talker still keyed.
  await silenceAfter(page, spoken.packets, 1);
  for (let k = 0; k < 4; k++) {
    await dispatch.control('voice', { serverId: TALKER, frequency: FREQUENCY, data: zeroPacket(), encoding: 'imbe' });
    await page.waitForTimeout(PACKET_MS);
  }
  const out = await heard(page, spoken.packets + 4);
  await dispatch.control('talk', { serverId: TALKER, frequency: FREQUENCY, state: false });

  const speechStarts = out.starts.slice(0, spoken.packets);
  const zeroStarts = out.starts.slice(spoken.packets);
  const lastSpeech = speechStarts[speechStarts.length - 1];
  const speechWindow = windowOf(out.samples, out.rate, out.origin, lastSpeech.when, lastSpeech.when + lastSpeech.length / lastSpeech.rate, 'last speech packet');
  const during = zeroStarts.map((s, k) => windowOf(out.samples, out.rate, out.origin, s.when, s.when + s.length / s.rate, `zero packet ${k}`));
  const levels = during.map(rms);
  console.log(`last speech packet RMS ${rms(speechWindow).toFixed(4)}; RMS during each zero packet ${levels.map((l) => l.toFixed(6)).join(', ')}`);
  expect(rms(speechWindow), 'the speech was heard').toBeGreaterThan(0.005);
  levels.forEach((l, k) => expect(l, `RMS during zero packet ${k}`).toBeLessThan(0.0005));
});

test("a spurt's closing tone ends where it falls, not at the talker's next packet", async ({ page, dispatch, openHarness }) => {
  test.setTimeout(60_000);
  await signedInListener(page, dispatch, openHarness);
  // Three packets of a steady tone that runs to the end of the last one.
  const rate = 8000;
  const tone = Float32Array.from({ length: 3 * FRAMES_PER_PACKET * 160 }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 440 * i) / rate));
  await dispatch.control('talk', { serverId: TALKER, frequency: FREQUENCY, state: true });
  const wav = Buffer.from(wavFile(tone, rate)).toString('base64');
  const spoken = (await dispatch.control('imbe-speech', { serverId: TALKER, frequency: FREQUENCY, wav, talking: false })) as { packets: number };
  expect(spoken.packets).toBe(3);
  // Nothing for 2 s after the spurt, then the talker's next packet.
  await silenceAfter(page, spoken.packets, 2);
  await dispatch.control('voice', { serverId: TALKER, frequency: FREQUENCY, data: zeroPacket(), encoding: 'imbe' });
  const out = await heard(page, spoken.packets + 1);
  await dispatch.control('talk', { serverId: TALKER, frequency: FREQUENCY, state: false });

  const last = out.starts[spoken.packets - 1];
  const next = out.starts[spoken.packets];
  const falls = last.when + last.length / last.rate;
  expect(next.when - falls, 'the next packet comes well after the spurt').toBeGreaterThan(1.9);
  const hopMs = 1;
  const env = envelope(out.samples, out.rate, 440, 5, hopMs);
  const toneLevel = max(env, 'the tone envelope');
  const atMs = (t: number) => Math.round(((t - out.origin) * 1000) / hopMs);
  // The last moment the tone is heard above 1 % of its level, from the spurt's last packet on.
  const from = atMs(last.when);
  const lastHeard = from + lastIndex(tail(env, from, "the envelope from the spurt's last packet"), (v) => v > 0.01 * toneLevel, 'the tone heard in its last packet');
  const endMs = lastHeard * hopMs - (falls - out.origin) * 1000;
  const nextWindow = windowOf(out.samples, out.rate, out.origin, next.when, next.when + next.length / next.rate, 'next packet');
  const onsetMs = firstIndex(env, (v) => v > 0.5 * toneLevel, "the tone's start") * hopMs;
  console.log(`tone level ${toneLevel.toFixed(3)}; its start heard ${onsetMs} ms after the first packet's start; its end heard ${endMs.toFixed(1)} ms from where it falls; RMS during the next packet ${rms(nextWindow).toFixed(6)}`);
  expect(Math.abs(endMs), "the tone's end against where it falls (ms)").toBeLessThan(50);
  expect(rms(nextWindow), 'RMS during the next packet').toBeLessThan(0.0005);
});
