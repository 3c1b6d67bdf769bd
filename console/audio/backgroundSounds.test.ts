import { describe, expect, it, vi } from 'vitest';
import { FakeBiquad, FakeSound, fakeLibrary } from './fakeAudio';
import { startedEngine as startedEngineOf, useFakeAudioPlatform } from './testEngine';

vi.mock('./howlerAdapter', async () => (await import('./fakeAudio')).fakeLibraryModule());

const { AudioManager } = await import('./AudioManager');
const { modulationLevel } = await import('./backgroundSounds');
type Engine = InstanceType<typeof AudioManager>;

const BASE = '/client/radios/default/sounds';
const logs = useFakeAudioPlatform();
const startedEngine = () => startedEngineOf(() => new AudioManager());

const loops = (file: string) => fakeLibrary.soundsOf(`${BASE}/${file}`);
const filterOf = (sound: FakeSound) => sound.node!.outputs[0] as FakeBiquad;

describe('sirens and helicopters', () => {
  it('a siren loops behind a low-pass into the background gain, from a random place in the file', async () => {
    const engine = await startedEngine();
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    engine.startSirenForPlayer(12, true);
    const [siren] = loops('bgSiren.wav');
    expect([siren.loop, siren.level, siren.plays]).toEqual([true, 0, 1]);
    const filter = filterOf(siren);
    expect([filter.type, filter.frequency.value, filter.Q.value]).toEqual(['lowpass', 800, 0.5]);
    expect(filter.outputs).toEqual([engine.bgAudioGainNode]);
    siren.length = 8;
    siren.emit('play');
    expect(siren.seeks).toEqual([4]);
    expect(engine.backgroundPlayers.get('siren_12')).toEqual({ sound: siren, key: 'siren_12', type: 'siren' });
    expect(engine._sirenPlayers.get('12')).toBe('siren_12');
  });

  it('a helicopter has its own file and a 600 Hz filter; without a background gain it goes to the sound gain', async () => {
    const engine = await startedEngine();
    engine.bgAudioGainNode = null;
    engine.startHeliForPlayer('4');
    const [heli] = loops('bgHeli.wav');
    expect(filterOf(heli).frequency.value).toBe(600);
    expect(filterOf(heli).outputs).toEqual([engine.sfxGainNode]);
  });

  it('a siren list entry that is a text names the file; any other value plays the default siren', async () => {
    const engine = await startedEngine();
    engine.startSirenForPlayer(1, 'wail.wav');
    engine.startSirenForPlayer(2, true);
    engine.startSirenForPlayer(3, { junk: 1 });
    expect([loops('wail.wav').length, loops('bgSiren.wav').length]).toEqual([1, 2]);
  });

  it('a second start for the same player starts nothing; a change fades the old loop and starts the new file', async () => {
    const engine = await startedEngine();
    engine.startSirenForPlayer(5, true);
    engine.startSirenForPlayer(5, 'yelp.wav');
    expect(fakeLibrary.sounds.filter((s) => s.loop)).toHaveLength(1);
    const [old] = loops('bgSiren.wav');
    old.isPlaying = true;
    engine.changeSirenForPlayer(5, 'yelp.wav');
    expect(old.fades).toEqual([[0, 0, 30]]);
    expect(engine.backgroundPlayers.get('siren_5')!.sound).toBe(loops('yelp.wav')[0]);
    engine.changeSirenForPlayer(6, 'yelp.wav');
    expect(engine._sirenPlayers.has('6')).toBe(false);
  });

  it('the stops fade out and forget the loops, and a stopped loop leaves its filter', async () => {
    const engine = await startedEngine();
    engine.startSirenForPlayer(1, true);
    engine.startSirenForPlayer(2, true);
    engine.startHeliForPlayer(1);
    const [first] = loops('bgSiren.wav');
    const filter = filterOf(first);
    engine.stopSirenForPlayer(1);
    expect([first.fades, first.stopped]).toEqual([[[0, 0, 30]], 0]);
    await vi.advanceTimersByTimeAsync(100);
    expect([first.stopped, first.unloaded, filter.outputs]).toEqual([1, 1, []]);
    engine.stopAllSirens();
    engine.stopAllHelis();
    expect([engine.backgroundPlayers.size, engine._sirenPlayers.size, engine._heliPlayers.size]).toEqual([0, 0, 0]);
  });

  it('a new siren fades out stray siren loops that nothing holds, and leaves other sounds alone', async () => {
    const engine = await startedEngine();
    const stray = new FakeSound([`${BASE}/BGSIREN.wav`]);
    const heli = new FakeSound([`${BASE}/bgHeli.wav`]);
    const quiet = new FakeSound([`${BASE}/bgSiren.wav`]);
    stray.isPlaying = true;
    heli.isPlaying = true;
    fakeLibrary.sounds.push(stray, heli, quiet);
    engine.startSirenForPlayer(9, true);
    expect([stray.fades.length, heli.fades.length, quiet.fades.length]).toEqual([1, 0, 0]);
  });

  it('while the 2D mute holds no loop starts, but the player is recorded', async () => {
    const engine = await startedEngine();
    engine.mute2DAudio();
    engine.startSirenForPlayer(3, true);
    expect([loops('bgSiren.wav').length, engine._sirenPlayers.has('3')]).toEqual([0, true]);
  });

  it('a loop the library cannot make is skipped with a log line and nothing throws', async () => {
    const engine = await startedEngine();
    fakeLibrary.refuse.add(`${BASE}/bgHeli.wav`);
    expect(() => engine.startHeliForPlayer(2)).not.toThrow();
    expect(engine.backgroundPlayers.size).toBe(0);
    expect(logs.warn.some((l) => l.startsWith('[audio] Could not make background sound heli_2:'))).toBe(true);
  });

  it('without a library output node the loop keeps the library route and still plays', async () => {
    const engine = await startedEngine();
    const ctx = fakeLibrary.ctx;
    Object.assign(fakeLibrary, { ctx: null, makesContext: false });
    engine.startHeliForPlayer(8);
    fakeLibrary.ctx = ctx;
    const [heli] = loops('bgHeli.wav');
    expect([heli.node, heli.plays, engine.backgroundPlayers.has('heli_8')]).toEqual([null, 1, true]);
  });
});

describe('level modulation', () => {
  it('stays between 0 and 0.75 and is 0 whenever the sum is at or below 0.3', () => {
    let top = 0;
    let silent = 0;
    for (let i = 0; i < 20000; i++) {
      const phases: [number, number, number] = [i % 7, (i * 3) % 11, (i * 5) % 13];
      const noise = ((i % 21) - 10) / 100;
      const level = modulationLevel(i * 0.016, phases, noise);
      expect(level).toBeGreaterThanOrEqual(0);
      top = Math.max(top, level);
      if (level === 0) silent += 1;
    }
    expect(top).toBeLessThanOrEqual(0.75);
    expect(top).toBeGreaterThan(0.6);
    expect(silent).toBeGreaterThan(0);
    // All three sines at their peak and the noise at its top: s = 1.05, level 0.75.
    expect(modulationLevel(0, [Math.PI / 2, Math.PI / 2, Math.PI / 2], 0.1)).toBeCloseTo(0.75);
    expect(modulationLevel(0, [-Math.PI / 2, -Math.PI / 2, -Math.PI / 2], 0)).toBe(0);
  });

  it('moves a playing siren every 16 ms, at most 0.85 x 0.75, and ends when the loop stops', async () => {
    const engine = await startedEngine();
    engine.startSirenForPlayer(1, true);
    const [siren] = loops('bgSiren.wav');
    siren.isPlaying = false;
    const levels: number[] = [];
    const volume = siren.volume.bind(siren);
    siren.volume = ((v?: number) => (v === undefined ? volume() : (levels.push(v), volume(v)))) as typeof siren.volume;
    await vi.advanceTimersByTimeAsync(160);
    expect(levels).toEqual([]);
    siren.isPlaying = true;
    await vi.advanceTimersByTimeAsync(16 * 300);
    expect(levels).toHaveLength(300);
    expect(Math.max(...levels)).toBeLessThanOrEqual(0.85 * 0.75 + 1e-9);
    expect(new Set(levels.map((l) => l.toFixed(3))).size).toBeGreaterThan(100);
    engine.stopSirenForPlayer(1);
    const fading = levels.length;
    await vi.advanceTimersByTimeAsync(160);
    expect(levels).toHaveLength(fading);
  });
});

describe('gunshot', () => {
  it.each([
    [-10, 0.35],
    [0, 0.35],
    [undefined, 0.35],
    [null, 0.35],
    [Number.NaN, 0.35],
    [75, 0.175],
    [111, 0.091],
    [111.43, 0.09],
    [150, 0.09],
    [1000, 0.09],
  ])('at distance %s the volume is %s', (distance, volume) => {
    expect(AudioManager.gunshotVolumeFromDistance(distance as number)).toBeCloseTo(volume, 3);
  });

  it('is made 200 ms after construction, wired into the background gain once loaded, and reused for every shot', async () => {
    const engine = await startedEngine();
    const [shot] = loops('bgShot.wav');
    expect([shot.loop, shot.level]).toEqual([false, 1]);
    expect(engine._gunshotWired).toBe(false);
    shot.emit('load');
    expect([engine._gunshotWired, shot.node!.outputs]).toEqual([true, [engine.bgAudioGainNode]]);
    shot.position = 0.4;
    engine.playGunshot(0.2);
    engine.playGunshot(AudioManager.gunshotVolumeFromDistance(75));
    expect([shot.plays, shot.seeks, shot.level]).toEqual([2, [0, 0], 0.175]);
    expect(loops('bgShot.wav')).toHaveLength(1);
  });

  it('nothing plays during the 2D mute, and a volume that is not a number is refused with a log line', async () => {
    const engine = await startedEngine();
    const [shot] = loops('bgShot.wav');
    engine.mute2DAudio();
    engine.playGunshot(0.3);
    engine.unmute2DAudio();
    engine.playGunshot('loud' as unknown as number);
    expect(shot.plays).toBe(0);
    expect(logs.warn).toContain('[audio] Ignoring a gunshot whose volume is not a number: loud');
  });
});

describe('transmission noise', () => {
  const soundOf = (engine: Engine, key: string) => engine.players.get(key)?.sound as unknown as FakeSound | undefined;
  const players = (engine: Engine) => [...engine.players.keys()].map((key) => [key, soundOf(engine, key)!.src[0].replace(BASE + '/', ''), soundOf(engine, key)!.loop]);

  it('starts once: a start burst and a looping hiss at the tone level', async () => {
    const engine = await startedEngine();
    engine.startTransmissionAudio();
    engine.startTransmissionAudio();
    expect(players(engine)).toEqual([
      ['transmission_start', 'transStart.wav', false],
      ['transmission_mid', 'transMid.wav', true],
    ]);
    const mid = engine.players.get('transmission_mid')!.sound as unknown as FakeSound;
    mid.emit('play');
    expect([mid.node!.outputs, mid.level]).toEqual([[engine.sfxGainNode], 1]);
    expect(fakeLibrary.sounds.filter((s) => s.src[0].includes('trans'))).toHaveLength(2);
  });

  it('a stop fades the hiss and plays one of the three end bursts; the start burst is left to finish', async () => {
    const engine = await startedEngine();
    const seen = new Set<string>();
    for (const r of [0, 0.4, 0.9]) {
      vi.spyOn(Math, 'random').mockReturnValue(r);
      engine.startTransmissionAudio();
      const mid = engine.players.get('transmission_mid')!.sound as unknown as FakeSound;
      engine.stopTransmissionAudio();
      expect(mid.fades.map((f) => f.slice(1))).toEqual([[0, 30]]);
      expect(engine.players.has('transmission_start')).toBe(true);
      seen.add(soundOf(engine, 'transmission_end')!.src[0]);
    }
    expect([...seen]).toEqual(['transEnd.wav', 'transEnd1.wav', 'transEnd2.wav'].map((f) => `${BASE}/${f}`));
  });

  it('goes through the engine player members as they are at the call, so a wrapper of them (the P25 path) sees it', async () => {
    const engine = await startedEngine();
    const play = vi.spyOn(engine, 'playAudio').mockImplementation(() => {});
    const stop = vi.spyOn(engine, 'stopAudio');
    engine.startTransmissionAudio();
    engine.stopTransmissionAudio();
    expect(play.mock.calls.map(([key]) => key)).toEqual(['transmission_start', 'transmission_mid', 'transmission_end']);
    expect(stop.mock.calls.map(([key]) => key)).toEqual(['transmission_start', 'transmission_mid', 'transmission_end', 'transmission_mid']);
  });

  it('a stop without a start plays no end burst', async () => {
    const engine = await startedEngine();
    engine.stopTransmissionAudio();
    engine.stopAllBackgroundSounds();
    expect(engine.players.size).toBe(0);
  });

  it('noise left running stops by itself after 30 s, with an end burst', async () => {
    const engine = await startedEngine();
    engine.startTransmissionAudio();
    await vi.advanceTimersByTimeAsync(29999);
    expect(engine._transmissionPlaying).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect([engine._transmissionPlaying, engine.players.has('transmission_mid'), engine.players.has('transmission_end')]).toEqual([false, false, true]);
  });

  it('during the 2D mute nothing starts; muting stops running noise without an end burst', async () => {
    const engine = await startedEngine();
    engine.startTransmissionAudio();
    engine.mute2DAudio();
    expect([engine._transmissionPlaying, engine.players.has('transmission_end')]).toEqual([false, false]);
    engine.startTransmissionAudio();
    expect(engine._transmissionPlaying).toBe(false);
  });
});
