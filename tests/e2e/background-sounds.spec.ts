// Sirens, helicopters, gunshots and transmission noise in Chromium's real-time audio, heard at the
// output of the playback context, as the core starts, changes and stops them; the stand-in serves
// the synthesised sound files, one of them broken.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { rmsPerBlock } from './audioAnalysis';
import { playbackLab, playbackOutput } from './playbackLab';
import { between, firstIndex, max, mean, min, peak, rms, tail, timeline } from './windows.mjs';

test.describe.configure({ mode: 'parallel' });

const BLOCK_S = 0.05;
// Output listened to before a sound is asked for: a fast page starts the sound within the first
// block after the request, which would leave no block before it.
const PRE_ROLL_S = 0.3;

/** Per 50 ms block of the output: its level and how often it crosses zero per second. */
async function blocks(page: Page, from: number, to: number) {
  const { samples, rate } = await playbackOutput(page, from, to);
  const size = Math.round(rate * BLOCK_S);
  const levels = rmsPerBlock(samples, size);
  const crossings = levels.map((_, k) => {
    let n = 0;
    for (let i = k * size + 1; i < (k + 1) * size; i++) if (Math.sign(samples[i]) !== Math.sign(samples[i - 1])) n += 1;
    return n / BLOCK_S;
  });
  // First differences: broadband hiss keeps its energy there, a band below 3.5 kHz loses most of it.
  const roughness = levels.map((level, k) => {
    let sum = 0;
    for (let i = k * size + 1; i < (k + 1) * size; i++) sum += (samples[i] - samples[i - 1]) ** 2;
    return Math.sqrt(sum / size) / Math.max(level, 1e-9);
  });
  const { at, window } = timeline(from, BLOCK_S);
  /** Samples from `t0` to `t1` (context seconds), to the sample. */
  const samplesBetween = (t0: number, t1: number, what: string) =>
    between(samples, Math.round((t0 - from) * rate), Math.round((t1 - from) * rate), `${what}, ${t0.toFixed(4)} s to ${t1.toFixed(4)} s at ${rate} Hz from ${from.toFixed(4)} s`);
  return { levels, crossings, roughness, at, window, samplesBetween, rate };
}

/** Makes the engine's draws repeatable: modulation phases, noise, start position, end burst. */
async function fixRandom(page: Page, value: number) {
  await page.evaluate((value) => {
    Math.random = () => value;
  }, value);
}

test('a siren starts behind voice, changes to another file, and fades out at its stop', async ({ page, dispatch }) => {
  const lab = await playbackLab(page, dispatch);
  // With every draw at 0.95 the modulated level stays above 0.06 for the first 2.5 s.
  await fixRandom(page, 0.95);
  const marks = await page.evaluate(async (preRoll) => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    // The output before the request has been captured, so the span before the loop is never empty.
    await w.__until(() => w.__tap.captured(engine.audioContext) > preRoll + 0.05);
    // The file is fetched and decoded first; the loop sounds from its first play on.
    const playing = () => engine.backgroundPlayers.get('siren_12')?.sound.playing();
    const started = w.__now();
    engine.startSirenForPlayer(12, true);
    await w.__until(playing);
    const sirenOn = w.__now();
    await w.__until(() => w.__now() > sirenOn + 1);
    const changed = w.__now();
    engine.changeSirenForPlayer(12, 'bgHeli.wav');
    await w.__until(playing);
    const heliOn = w.__now();
    await w.__until(() => w.__now() > heliOn + 1);
    const stopped = w.__now();
    engine.stopSirenForPlayer(12);
    // The page may notice the play a while after the loop's source started sounding.
    const sourceOn = ((w.__sourceStarts as number[]).find((t) => t >= started) ?? null) as number | null;
    return { started, sourceOn, sirenOn, changed, heliOn, stopped, held: engine.getBackgroundPlayerCount() };
  }, PRE_ROLL_S);
  const listenedFrom = marks.started - PRE_ROLL_S;
  const b = await blocks(page, listenedFrom, marks.stopped + 0.6);
  expect(marks.sourceOn, 'a buffer source started for the loop').not.toBeNull();
  const sourceOn = marks.sourceOn!;
  expect(sourceOn).toBeLessThanOrEqual(marks.sirenOn);
  // To the sample: the source sounds from its start on, never before it.
  const beforeLoop = b.samplesBetween(listenedFrom, sourceOn, 'the output before the loop\'s source started');
  expect(beforeLoop.length / b.rate, 'seconds heard before the loop').toBeGreaterThanOrEqual(PRE_ROLL_S - 0.001);
  expect(peak(beforeLoop, 'samples before the loop'), 'nothing before the loop plays').toBeLessThan(0.0005);
  const siren = (values: number[]) => b.window(values, marks.sirenOn + 0.1, marks.changed, 'the siren');
  const heli = (values: number[]) => b.window(values, marks.heliOn + 0.1, marks.stopped, 'the helicopter');
  expect(min(siren(b.levels), 'siren levels'), 'the siren sounds throughout').toBeGreaterThan(0.0005);
  // The wail lies between 650 and 1500 Hz; the rotor of the helicopter file far below.
  expect(mean(siren(b.crossings), 'siren crossings')).toBeGreaterThan(1000);
  expect(mean(heli(b.crossings), 'helicopter crossings')).toBeLessThan(600);
  expect(mean(heli(b.levels), 'helicopter levels')).toBeGreaterThan(0.003);
  const after = tail(b.levels, b.at(marks.stopped + 0.15), 'after the stop');
  expect(max(after, 'levels after the stop'), 'silent after the stop').toBeLessThan(0.0005);
  expect(marks.held).toBe(0);
  expect(lab.pageErrors).toEqual([]);
});

test('a new siren fades out a siren loop that nothing holds; broken and missing files stay silent and throw nothing', async ({ page, dispatch }) => {
  const lab = await playbackLab(page, dispatch);
  await fixRandom(page, 0.25);
  const result = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    const started = w.__now();
    // A loop whose entry went missing: it plays on, held by nobody.
    engine.setupBackgroundAudio('lost_1', engine.bgAudioBasePath + '/bgSiren.wav', 'siren');
    const stray = engine.backgroundPlayers.get('lost_1').sound;
    engine.backgroundPlayers.delete('lost_1');
    await w.__until(() => stray.playing());
    stray.volume(0.6);
    // It sounds from here on: a busy page notices the play, and so gives the level, late.
    const strayOn = w.__now();
    await w.__until(() => w.__now() > Math.max(started + 0.8, strayOn + 0.6));
    const swept = w.__now();
    const thrown: string[] = [];
    for (const call of [
      () => engine.startSirenForPlayer(3, 'bgBroken.wav'),
      () => engine.startSirenForPlayer(4, 'missing.wav'),
      () => engine.startHeliForPlayer(5),
    ]) {
      try {
        call();
      } catch (err) {
        thrown.push(String(err));
      }
    }
    // The helicopter file is there; only the two sirens fail to load.
    engine.stopHeliForPlayer(5);
    await w.__until(() => w.__now() > swept + 1);
    return { started, strayOn, swept, thrown, held: engine.getBackgroundPlayerCount() };
  });
  const b = await blocks(page, result.started, result.swept + 1);
  const strayLevels = b.window(b.levels, Math.max(result.started + 0.3, result.strayOn + 0.1), result.swept, 'the stray loop');
  expect(mean(strayLevels, 'stray loop levels')).toBeGreaterThan(0.005);
  expect(max(tail(b.levels, b.at(result.swept + 0.15), 'once swept'), 'levels once swept'), 'silent once swept').toBeLessThan(0.0005);
  expect(result.thrown).toEqual([]);
  expect(result.held).toBe(2);
  expect(lab.logs.some((l) => l.startsWith('[audio] Sound file failed to load: /client/radios/default/sounds/bgBroken.wav'))).toBe(true);
  expect(lab.logs.some((l) => l.startsWith('[audio] Sound file failed to load: /client/radios/default/sounds/missing.wav'))).toBe(true);
  expect(lab.pageErrors).toEqual([]);
});

test('gunshots sound at the volume of their distance, at the background level', async ({ page, dispatch }) => {
  await playbackLab(page, dispatch);
  const distances = [0, 75, 150];
  const marks = await page.evaluate(async (distances) => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    await w.__until(() => engine._gunshotWired);
    const shots: number[] = [];
    for (const d of distances) {
      shots.push(w.__now());
      engine.playGunshot(engine.constructor.gunshotVolumeFromDistance(d));
      await w.__until(() => w.__now() > shots[shots.length - 1] + 0.6);
    }
    return { shots, background: engine.bgAudioGainNode.gain.value };
  }, distances);
  const loudness = [];
  for (const at of marks.shots) {
    const { samples, rate } = await playbackOutput(page, at, at + 0.5);
    expect(samples.length, `samples of the shot at ${at}`).toBe(Math.round(rate * 0.5));
    loudness.push(rms(samples, `the shot at ${at}`));
  }
  expect(loudness[1] / loudness[0]).toBeCloseTo(0.175 / 0.35, 1);
  expect(loudness[2] / loudness[0]).toBeCloseTo(0.09 / 0.35, 1);
  // bgShot.wav at volume 0.35 through the background level of 0.15.
  expect(loudness[0]).toBeGreaterThan(0.35 * marks.background * 0.02);
});

test('transmission noise: a start burst and hiss at the tone level outside the effects chain, then one end burst', async ({ page, dispatch }) => {
  // With the effects chain on, anything routed through it would lose the hiss above 3.5 kHz.
  await playbackLab(page, dispatch, { effects: true });
  // 0.5 picks the second end burst, transEnd1.wav, 280 ms long.
  await fixRandom(page, 0.5);
  const marks = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    engine.setToneVolume(100);
    await w.__until(() => engine.sfxGainNode.gain.value > 0.27);
    const started = w.__now();
    engine.startTransmissionAudio();
    engine.startTransmissionAudio();
    // The hiss is fetched and decoded first; a busy machine may take a while.
    await w.__until(() => engine.players.get('transmission_mid')?.sound.playing());
    const hissOn = w.__now();
    await w.__until(() => w.__now() > Math.max(started + 1, hissOn + 0.8));
    const stopped = w.__now();
    engine.stopTransmissionAudio();
    // The end burst is fetched and decoded first; it sounds from its first play on.
    const burst = engine.players.get('transmission_end').sound;
    await w.__until(() => burst.playing());
    const burstOn = w.__now();
    await w.__until(() => w.__now() > burstOn + 0.8);
    return { started, hissOn, stopped, burstOn, tone: engine._toneVolume, players: [...engine.players.keys()] };
  });
  const b = await blocks(page, marks.started, marks.burstOn + 0.8);
  const hissFrom = Math.max(marks.started + 0.4, marks.hissOn + 0.3);
  const hissLevel = mean(b.window(b.levels, hissFrom, marks.stopped, 'the hiss'), 'hiss levels');
  // transMid.wav: white noise of amplitude 0.2, so an RMS of 0.2 / sqrt(3) times the tone level.
  expect(hissLevel / ((0.2 / Math.sqrt(3)) * marks.tone)).toBeCloseTo(1, 0);
  expect(mean(b.window(b.roughness, hissFrom, marks.stopped, 'the hiss'), 'hiss roughness'), 'broadband: not through the effects chain').toBeGreaterThan(1.1);
  // The burst's onset is found in the output: a busy page may notice its play late.
  const afterStop = tail(b.levels, b.at(marks.stopped), 'after the stop');
  const onset = firstIndex(afterStop, (l) => l > 2 * hissLevel, 'an end burst after the stop');
  const burst = afterStop.slice(Math.max(0, onset - 1));
  const loud = burst.filter((l) => l > 2 * hissLevel).length * BLOCK_S;
  expect(loud, 'the 280 ms end burst').toBeGreaterThan(0.2);
  expect(loud).toBeLessThan(0.36);
  expect(max(tail(burst, Math.round(0.45 / BLOCK_S), 'after the end burst'), 'levels after the end burst')).toBeLessThan(0.0005);
  // The bursts, which do not loop, leave the players when they end.
  expect(marks.players).toEqual([]);
});
