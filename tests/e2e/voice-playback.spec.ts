// Received voice in Chromium's real-time audio, heard at the output of the playback context:
// order and gaps of one speaker's chunks, the jitter delay, two speakers, the stuck-queue reset,
// the stops and bad chunks.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { envelope, onAndOff } from './audioAnalysis';
import { between, firstIndex, max, min, tail } from './windows.mjs';
import { playbackLab, playbackOutput, sourcesStarted } from './playbackLab';

test.describe.configure({ mode: 'parallel' });

const HOP_MS = 2;
// Far enough apart that an 8 ms window of one does not see the others.
const TONES = [400, 1000, 1700, 2600];
const [LOW, MID, HIGH] = TONES;

/** On and off times (s, context time) of a frequency in the output between `from` and `to`. */
async function spans(page: Page, from: number, to: number, freqs: number[]) {
  const { samples, rate } = await playbackOutput(page, from, to);
  return Object.fromEntries(
    freqs.map((f) => {
      const env = envelope(samples, rate, f, 8, HOP_MS);
      const top = max(env, `the ${f} Hz envelope`);
      // Found when asked for: a tone that never sounds has no edges, and asking for them throws.
      const edges = () => onAndOff(env, HOP_MS, top / 3);
      const above = (level: number) => (env.filter((v) => v > level).length * HOP_MS) / 1000;
      return [f, { get on() { return from + edges().on / 1000; }, get off() { return from + edges().off / 1000; }, top, env, above }];
    }),
  );
}

type Decoded = { at: number; timerRan: number };
const decodes = (page: Page) => page.evaluate(() => (window as unknown as { __decoded: Decoded[] }).__decoded);

test.describe('one speaker', () => {
  test('chunks play in the order given, back to back on the audio clock, the first 100 ms after it was decoded', async ({ page, dispatch }) => {
    const lab = await playbackLab(page, dispatch);
    const freqs = TONES;
    const sentAt = await page.evaluate((freqs) => {
      const w = window as unknown as Record<string, any>;
      const at = w.__now();
      for (const f of freqs) w.__engine.playAudio('voice_7', w.__toneChunk(f, 300), 'opus');
      return at;
    }, freqs);
    const starts = await sourcesStarted(page, freqs.length);
    const s = await spans(page, sentAt, Math.max(...starts) + 0.5, freqs);
    const [decoded] = await decodes(page);
    const delay = s[freqs[0]].on - decoded.at;
    expect(delay, `first chunk ${Math.round(delay * 1000)} ms after it was decoded`).toBeGreaterThan(0.095);
    // A busy page may run the 100 ms timer late, never early: the chunk sounds soon after a 100 ms
    // timer set at its decode has run.
    expect(s[freqs[0]].on - decoded.timerRan, `first chunk ${Math.round(delay * 1000)} ms after it was decoded`).toBeLessThan(0.25);
    for (let k = 1; k < freqs.length; k++) {
      const before = s[freqs[k - 1]];
      const next = s[freqs[k]];
      expect(Math.abs(next.off - next.on - 0.3), `chunk ${k} lasts 300 ms`).toBeLessThan(0.02);
      // Each starts where the one before ends. Seen through 8 ms windows two abutting tones cross
      // a little before the switch, give or take a 2 ms step; a real gap shows as more.
      expect(next.on - before.off, `gap before chunk ${k}`).toBeGreaterThan(-0.007);
      expect(next.on - before.off, `gap before chunk ${k}`).toBeLessThan(0.005);
    }
    expect(lab.pageErrors).toEqual([]);
  });

  test('a tone cut into chunks comes out whole: no gap and no fade between the chunks', async ({ page, dispatch }) => {
    await playbackLab(page, dispatch);
    const CHUNKS = 5;
    // 300 whole periods of 1 kHz a chunk, so the chunks joined are one unbroken sine.
    const sentAt = await page.evaluate(({ count, freq }) => {
      const w = window as unknown as Record<string, any>;
      const at = w.__now();
      for (let k = 0; k < count; k++) w.__engine.playAudio('voice_7', w.__toneChunk(freq, 300), 'opus');
      return at;
    }, { count: CHUNKS, freq: MID });
    const starts = await sourcesStarted(page, CHUNKS);
    const s = await spans(page, sentAt, Math.max(...starts) + 0.5, [MID]);
    const env = s[MID].env;
    const from = Math.round((s[MID].on - sentAt) * 1000 / HOP_MS) + 15;
    const to = Math.round((s[MID].off - sentAt) * 1000 / HOP_MS) - 10;
    expect(s[MID].off - s[MID].on, 'the whole tone').toBeGreaterThan(CHUNKS * 0.3 - 0.02);
    const steady = between(env, from, to, 'inside the tone');
    expect(min(steady, 'levels inside the tone') / s[MID].top, 'lowest level inside the tone').toBeGreaterThan(0.9);
  });
});

test('two speakers sound at the same time, each at its own level', async ({ page, dispatch }) => {
  await playbackLab(page, dispatch);
  const sentAt = await page.evaluate(() => {
    const w = window as unknown as Record<string, any>;
    // When each queue's jitter delay ran out and its run began, in context time.
    const engine = w.__engine;
    const play = engine.playBufferedAudio.bind(engine);
    w.__runStarted = {};
    engine.playBufferedAudio = (key: string) => {
      w.__runStarted[key] ??= w.__now();
      play(key);
    };
    const at = w.__now();
    // Quiet enough that the shared dynamics stages of the effects chain leave the levels alone.
    w.__engine.playAudio('voice_1', w.__toneChunk(400, 400, 0.04), 'opus');
    w.__engine.playAudio('voice_2', w.__toneChunk(1700, 400, 0.02), 'opus');
    return at;
  });
  const starts = await sourcesStarted(page, 2);
  const s = await spans(page, sentAt, Math.max(...starts) + 0.6, [LOW, HIGH]);
  // Each queue decodes and waits on its own, so their starts differ by what their decodes and
  // timers differ by (on a busy page, by as much as it runs them late): each sounds as its own run
  // begins, neither waits for the other; while both play, they sound together.
  const apart = Math.abs(s[LOW].on - s[HIGH].on);
  const runStarted = await page.evaluate(() => (window as unknown as { __runStarted: Record<string, number> }).__runStarted);
  expect(s[LOW].on - runStarted.voice_1).toBeLessThan(0.1);
  expect(s[HIGH].on - runStarted.voice_2).toBeLessThan(0.1);
  expect(Math.min(s[LOW].off, s[HIGH].off) - Math.max(s[LOW].on, s[HIGH].on)).toBeGreaterThan(0.37 - apart);
  expect(s[LOW].top / s[HIGH].top).toBeCloseTo(2, 0);
});

test('a queue stuck for more than 5 s is reset by the health check: its waiting chunks are dropped and the next one plays alone', async ({ page, dispatch }) => {
  const lab = await playbackLab(page, dispatch);
  const marks = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    const start = w.__now();
    // A long chunk holds the queue; the one behind it waits.
    engine.playAudio('voice_3', w.__toneChunk(400, 1500), 'opus');
    engine.playAudio('voice_3', w.__toneChunk(1000, 300), 'opus');
    await w.__until(() => w.__audible());
    const sounding = w.__now();
    await w.__until(() => w.__decoded.filter((d: { at?: number }) => d.at !== undefined).length >= 2 && w.__now() > sounding + 0.3);
    // The health check looks at the wall clock. The waiting chunk is on the audio clock already,
    // due where the long one ends: seen from 8 s later, even it should have started 5 s ago.
    const realNow = Date.now;
    Date.now = () => realNow() + 8000;
    try {
      engine.checkAudioHealth();
    } finally {
      Date.now = realNow;
    }
    const resetAt = w.__now();
    engine.playAudio('voice_3', w.__toneChunk(1700, 300), 'opus');
    return { start, resetAt };
  });
  // The page's console lines reach the test a little after the page has moved on.
  await expect.poll(() => lab.logs.some((l) => /^\[audio health\] audioBuffer stuck for user voice_3 \(\d+ms\), resetting$/.test(l))).toBe(true);
  const s = await spans(page, marks.start, marks.start + 2.2, [LOW, MID, HIGH]);
  // Only the moment the long chunk is cut may touch the middle tone; the waiting chunk would fill 300 ms.
  expect(s[MID].above(s[LOW].top / 3), 'the waiting chunk never plays').toBeLessThan(0.01);
  expect(s[HIGH].on - marks.resetAt).toBeGreaterThan(0.095);
  // The long chunk gives way when the new run starts, well before its own end.
  expect(s[LOW].off).toBeLessThan(s[HIGH].on + 0.01);
  expect(s[LOW].off - s[LOW].on).toBeLessThan(1.2);
  expect(s[HIGH].off - s[HIGH].on).toBeGreaterThan(0.28);
});

test.describe('stopping', () => {
  for (const stop of ['stopAudio', 'nuclearAudioStop'] as const) {
    test(`${stop} fades the voice out within 30 ms and it stays silent`, async ({ page, dispatch }) => {
      await playbackLab(page, dispatch);
      const marks = await page.evaluate(async (stop) => {
        const w = window as unknown as Record<string, any>;
        const engine = w.__engine;
        const start = w.__now();
        // Long enough that a busy page, noticing the sound late, still stops it while it plays.
        engine.playAudio('voice_4', w.__toneChunk(1000, 1000), 'opus');
        engine.playAudio('voice_4', w.__toneChunk(1000, 1000), 'opus');
        // Well into the first chunk.
        await w.__until(() => w.__audible());
        const sounding = w.__now();
        await w.__until(() => w.__now() > sounding + 0.1);
        const stoppedAt = w.__now();
        if (stop === 'stopAudio') engine.stopAudio('voice_4');
        else engine.nuclearAudioStop();
        return { start, stoppedAt };
      }, stop);
      const { samples, rate } = await playbackOutput(page, marks.start, marks.stoppedAt + 0.5);
      const env = envelope(samples, rate, MID, 4, 1);
      const at = (t: number) => between(env, Math.round((t - marks.start) * 1000), Math.round((t - marks.start) * 1000) + 1, `the envelope at ${t} s`)[0];
      const playing = at(marks.stoppedAt - 0.01);
      expect(playing).toBeGreaterThan(0.05);
      // The 30 ms ramp reaches the output through the effects chain's dynamics, which hold the sound
      // back about 30 ms and steepen its fall: 90 % to 10 % takes some 16 ms there instead of 24 ms.
      // A cut falls within the 4 ms window.
      const startMs = Math.round((marks.stoppedAt - marks.start) * 1000);
      const fromStop = tail(env, startMs, 'from the stop');
      const lastHigh = startMs + firstIndex(fromStop, (v) => v < 0.9 * playing, 'below 90 % after the stop');
      const firstLow = startMs + firstIndex(fromStop, (v) => v < 0.1 * playing, 'below 10 % after the stop');
      expect(lastHigh - startMs, 'ms before the fade begins').toBeLessThan(50);
      expect(firstLow - lastHigh, 'ms from 90 % to 10 %').toBeGreaterThan(10);
      expect(firstLow - lastHigh, 'ms from 90 % to 10 %').toBeLessThan(40);
      const after = tail(env, firstLow + 10, 'after the fade');
      expect(max(after, 'levels after the fade') / playing, 'level after the fade').toBeLessThan(0.02);
    });
  }
});

test('bad chunks are dropped with a log line, and the speaker keeps playing the good ones', async ({ page, dispatch }) => {
  const lab = await playbackLab(page, dispatch);
  const sentAt = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    const good = w.__toneChunk(1000, 300);
    const at = w.__now();
    engine.playAudio('voice_5', 'PGh0bWw+bm90IGF1ZGlvPC9odG1sPg==', 'opus');
    engine.playAudio('voice_5', '', 'opus');
    engine.playAudio('voice_5', good.slice(0, 1001), 'opus');
    engine.playAudio('voice_5', good.slice(0, 4000), 'opus');
    engine.playAudio('voice_5', 'A'.repeat(3_000_000), 'opus');
    engine.playAudio('voice_5', '/not/a/sound/file', 'opus');
    engine.playAudio('voice_5', good, 'opus');
    return at;
  });
  // The good chunk, and the one cut short.
  const starts = await sourcesStarted(page, 2);
  const s = await spans(page, sentAt, Math.max(...starts) + 0.5, [MID]);
  expect(s[MID].on - sentAt).toBeGreaterThan(0.095);
  expect(s[MID].off - s[MID].on).toBeGreaterThan(0.28);
  const reasons = lab.logs
    .filter((l) => l.startsWith('[audio] Dropping voice chunk for voice_5: '))
    .map((l) => l.slice('[audio] Dropping voice chunk for voice_5: '.length).replace(/ \(.*$/, ''));
  // A WAV file cut short still decodes and plays what it holds; everything else is dropped.
  expect(reasons.sort()).toEqual([
    '3000000 characters is more than a voice chunk can be',
    'the audio decoder refused it',
    'the chunk is empty',
    'the data is not base64',
    'the data is not base64',
  ]);
  expect(lab.pageErrors).toEqual([]);
});
