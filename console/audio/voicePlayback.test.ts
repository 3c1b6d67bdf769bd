import { describe, expect, it, vi } from 'vitest';
import { FakeBufferSource, FakeContext, FakeGain, FakeSound, fakeLibrary, type FakeParam } from './fakeAudio';
import { startedEngine as startedEngineOf, useFakeAudioPlatform } from './testEngine';

vi.mock('./howlerAdapter', async () => (await import('./fakeAudio')).fakeLibraryModule());

const { AudioManager } = await import('./AudioManager');
const { isSoundFileSource, MAX_VOICE_CHUNK_CHARS } = await import('./voicePlayback');
type Engine = InstanceType<typeof AudioManager>;

const logs = useFakeAudioPlatform();
const startedEngine = () => startedEngineOf(() => new AudioManager());

const playback = () => fakeLibrary.ctx as FakeContext;
const param = (p: AudioParam | null | undefined) => p as unknown as FakeParam;
/** A chunk of n bytes; the fake decoder makes n ms of audio of it. */
const chunk = (n: number, fill = 7) => btoa(String.fromCharCode(...new Array(n).fill(fill)));
// Voice chunks, not the context's looping keep-alive source.
const sources = () => playback().of(FakeBufferSource).filter((s) => s.buffer !== null && !s.loop);
const started = () => sources().filter((s) => s.startedAt !== undefined);

describe('a speaker queue', () => {
  it('starts the first chunk 100 ms after it was decoded, and puts the next one on the audio clock where the first ends', async () => {
    const engine = await startedEngine();
    playback().currentTime = 4;
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(99);
    expect(started()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(started()).toHaveLength(1);
    playback().currentTime = 4.1;
    engine.playAudio('voice_7', chunk(250), 'opus');
    engine.playAudio('voice_7', chunk(200), 'opus');
    await vi.advanceTimersByTimeAsync(0);
    // Scheduled as they arrive, back to back: no wait for the end event, no gap. The run starts
    // a little ahead of the clock, where the rendering thread has not got to yet.
    expect(started().map((s) => s.startedAt)).toEqual([4.025, 4.325, 4.575].map((t) => expect.closeTo(t, 9)));
    expect((started()[1].buffer as { duration: number }).duration).toBe(0.25);
  });

  it('a run fades in over 15 ms to voice level times the 2D multiplier, through the speaker gain into the effects chain; the chunks after it play on without a fade', async () => {
    const engine = await startedEngine();
    engine.setVolume(50);
    playback().currentTime = 4;
    engine.playAudio('voice_7', chunk(300), 'opus');
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    playback().currentTime = 4.2;
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(0);
    const buffer = engine.audioBuffers.get('voice_7')!;
    const gain = buffer.gainNode as unknown as FakeGain;
    expect(started().map((s) => s.outputs)).toEqual([[gain], [gain], [gain]]);
    expect(gain.outputs).toEqual([engine.fxInputGain]);
    expect(param(buffer.gainNode!.gain).events.slice(-4)).toEqual([
      { type: 'cancel', time: 4 },
      { type: 'set', value: 0, time: 4 },
      { type: 'set', value: 0, time: 4.025 },
      { type: 'ramp', value: 0.3, time: expect.closeTo(4.04, 9) },
    ]);
  });

  it('a chunk 50 ms after the end continues the run with a fade-in; one 200 ms after starts a new run 100 ms later', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    playback().currentTime = 0.3;
    started()[0].end();
    await vi.advanceTimersByTimeAsync(50);
    playback().currentTime = 0.35;
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(10);
    // The run's 60 ms wait for late chunks takes it up, at once.
    expect(started().map((s) => s.startedAt)).toEqual([0.025, 0.375]);
    const buffer = engine.audioBuffers.get('voice_7')!;
    expect(param(buffer.gainNode!.gain).events.slice(-2)).toEqual([
      { type: 'set', value: 0, time: 0.375 },
      { type: 'ramp', value: 0.8, time: expect.closeTo(0.39, 9) },
    ]);
    playback().currentTime = 0.65;
    started()[1].end();
    await vi.advanceTimersByTimeAsync(60);
    expect(buffer.isPlaying).toBe(false);
    expect(param(buffer.gainNode!.gain).events.at(-1)).toEqual({ type: 'ramp', value: 0, time: 0.68 });
    await vi.advanceTimersByTimeAsync(140);
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(99);
    expect(started()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(started()).toHaveLength(3);
    expect(engine.audioBuffers.get('voice_7')!.gainNode).toBe(buffer.gainNode);
  });

  it('decoded vocoder audio starts after 40 ms, through a colouring chain, and waits 120 ms before the run ends', async () => {
    const engine = await startedEngine();
    engine.queueDecodedVoiceBuffer('voice_9', { duration: 0.2 } as AudioBuffer);
    const buffer = engine.audioBuffers.get('voice_9')!;
    expect(buffer._imbeOwned).toBe(true);
    await vi.advanceTimersByTimeAsync(39);
    expect(started()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(started()).toHaveLength(1);
    expect(buffer._rfChain).not.toBeNull();
    expect((buffer.gainNode as unknown as FakeGain).outputs).toEqual([buffer._rfChain!.input]);
    expect((buffer._rfChain!.output as unknown as FakeGain).outputs).toEqual([engine.fxInputGain]);
    buffer._draining = true;
    started()[0].end();
    await vi.advanceTimersByTimeAsync(119);
    expect(buffer.isPlaying).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect([buffer.isPlaying, buffer._imbeOwned, buffer._draining]).toEqual([false, false, false]);
  });

  it('without the effects chain the voice goes straight to the output, with a diagnostic', async () => {
    const engine = await startedEngine();
    engine.fxInputGain = null;
    engine.ensureFXChain = () => {};
    engine.playAudio('voice_3', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    expect(logs.error).toContain('[FX DIAG] fxInputGain is NULL for user voice_3 — voice will NOT go through FX chain');
    expect((engine.audioBuffers.get('voice_3')!.gainNode as unknown as FakeGain).outputs).toEqual([playback().destination]);
  });

  it('keeps the order the chunks were given in, however long each takes to decode', async () => {
    const engine = await startedEngine();
    await vi.advanceTimersByTimeAsync(0);
    const ctx = playback();
    ctx.decoder = async (bytes) => {
      const n = bytes.byteLength;
      await new Promise((r) => setTimeout(r, n === 100 ? 30 : 1));
      return { duration: n / 1000 };
    };
    engine.playAudio('voice_1', chunk(100), 'opus');
    engine.playAudio('voice_1', chunk(200), 'opus');
    engine.playAudio('voice_1', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(40);
    expect(engine.audioBuffers.get('voice_1')!.chunks.map((c) => c.duration)).toEqual([0.1, 0.2, 0.3]);
  });

  it('two speakers play at the same time, each through its own gain', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_1', chunk(300), 'opus');
    engine.playAudio('voice_2', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    const [a, b] = started();
    expect(a.outputs[0]).not.toBe(b.outputs[0]);
    expect([a.stoppedAt, b.stoppedAt]).toEqual([undefined, undefined]);
  });
});

  // On a busy machine the rendering thread runs on while the script makes, connects and starts a
  // source, and after; a start already in the past plays from when the graph takes it up, so the
  // chunk after it must follow from there, not from where the clock stood before or stands after.
  it.each([
    { movesAt: 'at the connect', by: 0.05, fadesFromItsStart: true },
    { movesAt: 'at the start', by: 0.05, fadesFromItsStart: false },
    { movesAt: 'after the start', by: 0.02, fadesFromItsStart: true },
  ] as const)('the clock moving on $by s $movesAt of a run lets the next chunk follow where the first really plays', async ({ movesAt, by, fadesFromItsStart }) => {
    const engine = await startedEngine();
    const ctx = playback();
    ctx.currentTime = 2;
    const playsFrom = new Map<FakeBufferSource, number>();
    const { connect, start } = FakeBufferSource.prototype;
    vi.spyOn(FakeBufferSource.prototype, 'connect').mockImplementation(function (this: FakeBufferSource, target) {
      if (movesAt === 'at the connect') ctx.currentTime += by;
      return connect.call(this, target);
    });
    vi.spyOn(FakeBufferSource.prototype, 'start').mockImplementation(function (this: FakeBufferSource, when = 0) {
      if (movesAt === 'at the start') ctx.currentTime += by;
      playsFrom.set(this, Math.max(when, ctx.currentTime));
      start.call(this, when);
      // The graph took the start up; the script reads the clock again a moment later.
      if (movesAt === 'after the start') ctx.currentTime += by;
    });
    engine.queueDecodedVoiceBuffer('voice_9', { duration: 0.3 } as AudioBuffer);
    engine.queueDecodedVoiceBuffer('voice_9', { duration: 0.3 } as AudioBuffer);
    await vi.advanceTimersByTimeAsync(40);
    const [first, second] = started();
    expect(second.startedAt).toBeCloseTo(playsFrom.get(first)! + 0.3, 9);
    // Read after the connect, the clock also puts the fade-in where the chunk starts.
    const fadeFrom = param(engine.audioBuffers.get('voice_9')!.gainNode!.gain).events.filter((e) => e.type === 'set').at(-1)!.time;
    expect(fadeFrom === playsFrom.get(first)).toBe(fadesFromItsStart);
  });

describe('a run that starts anew', () => {
  it('a backlog longer than 5 s is not taken for a stuck queue while it plays', async () => {
    const engine = await startedEngine();
    for (let k = 0; k < 25; k++) engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    expect(started()).toHaveLength(25);
    await vi.advanceTimersByTimeAsync(5500);
    engine.checkAudioHealth();
    expect(logs.warn.filter((l) => l.startsWith('[audio health]'))).toEqual([]);
    expect(engine.audioBuffers.get('voice_7')!.isPlaying).toBe(true);
  });


  it('plays the first chunk after a previous run even when the health check comes during its start delay', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    started()[0].end();
    // The run ends and the speaker stays quiet long past the check's 5 s.
    await vi.advanceTimersByTimeAsync(6000);
    expect(engine.audioBuffers.get('voice_7')!.isPlaying).toBe(false);
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(50);
    engine.checkAudioHealth();
    await vi.advanceTimersByTimeAsync(50);
    expect(started()).toHaveLength(2);
    expect(logs.warn.filter((l) => l.startsWith('[audio health]'))).toEqual([]);
  });

  it('a stop inside the start delay and a new chunk leave one run, which starts its full delay after that chunk', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(50);
    engine.stopAudio('voice_7');
    await vi.advanceTimersByTimeAsync(10);
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(99);
    expect(started()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(started()).toHaveLength(1);
    playback().currentTime = 0.05;
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(200);
    // The second chunk follows the first on the clock; nothing cuts either short.
    expect(started().map((s) => [s.startedAt, s.stoppedAt])).toEqual([[0.025, undefined], [expect.closeTo(0.325, 9), undefined]]);
  });

  it.each([
    ['blocked', (e: Engine) => e.blockUser('voice_7')],
    ['2D-muted', (e: Engine) => e.mute2DAudio()],
  ])('a speaker %s while a chunk decodes does not take it', async (_name, arrange) => {
    const engine = await startedEngine();
    playback().decoder = async (bytes) => {
      await new Promise((r) => setTimeout(r, 30));
      return { duration: bytes.byteLength / 1000 };
    };
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(10);
    arrange(engine);
    await vi.advanceTimersByTimeAsync(200);
    const buffer = engine.audioBuffers.get('voice_7');
    expect([buffer?.chunks.length ?? 0, buffer?.isPlaying ?? false, started().length]).toEqual([0, false, 0]);
    // Decoded vocoder audio that arrives after the block is refused as well.
    engine.queueDecodedVoiceBuffer('voice_7', { duration: 0.2 } as AudioBuffer);
    await vi.advanceTimersByTimeAsync(100);
    expect(started()).toHaveLength(0);
  });
});

describe('bad chunks', () => {
  const bad = [
    { name: 'text that is not base64', data: 'this is *not* base64!', why: 'the data is not base64' },
    { name: 'an empty text', data: '', why: 'the chunk is empty' },
    { name: 'base64 cut off mid-group', data: chunk(300).slice(0, 9), why: 'the data is not base64' },
    { name: 'bytes the decoder refuses', data: chunk(20, 0), why: 'the audio decoder refused it (EncodingError: Unable to decode audio data)' },
    { name: 'a huge chunk', data: 'A'.repeat(MAX_VOICE_CHUNK_CHARS + 4), why: `${MAX_VOICE_CHUNK_CHARS + 4} characters is more than a voice chunk can be` },
  ].map((c) => ({ ...c, line: '[audio] Dropping voice chunk for voice_4: ' + c.why }));
  bad.push({ name: 'data that is not text', data: 12345 as unknown as string, why: '', line: '[audio] Ignoring playAudio with a key or source that is not text: voice_4' });

  it.each(bad)('$name is dropped with a log line and the next chunk still plays', async ({ data, line }) => {
    const engine = await startedEngine();
    playback().decoder = async (bytes) => {
      if (new Uint8Array(bytes)[0] === 0 || bytes.byteLength === 0) throw new DOMException('Unable to decode audio data', 'EncodingError');
      return { duration: bytes.byteLength / 1000 };
    };
    engine.playAudio('voice_4', data, 'opus');
    await vi.advanceTimersByTimeAsync(200);
    expect(started()).toHaveLength(0);
    expect(logs.warn).toContain(line);
    engine.playAudio('voice_4', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    expect(started()).toHaveLength(1);
  });
});

describe('what playAudio ignores', () => {
  it.each([
    ['a blocked key', (e: Engine) => e.blockUser('voice_5')],
    ['the 2D mute', (e: Engine) => e.mute2DAudio()],
  ])('%s: no queue, no sound', async (_name, arrange) => {
    const engine = await startedEngine();
    arrange(engine);
    const made = fakeLibrary.sounds.length;
    engine.playAudio('voice_5', chunk(300), 'opus');
    engine.playAudio('voice_5', '/client/radios/default/sounds/transStart.wav', 1);
    await vi.advanceTimersByTimeAsync(200);
    expect([engine.audioBuffers.has('voice_5'), fakeLibrary.sounds.length, started().length]).toEqual([false, made, 0]);
  });

  it('a run that starts during the 2D mute ends at once; one already playing finishes its chunks', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_5', chunk(300), 'opus');
    engine.playAudio('voice_5', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    engine.mute2DAudio();
    started()[0].end();
    expect(started()).toHaveLength(2);
    engine.unmute2DAudio();
    engine.playAudio('voice_6', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(50);
    engine.mute2DAudio();
    await vi.advanceTimersByTimeAsync(50);
    expect(engine.audioBuffers.get('voice_6')!.isPlaying).toBe(false);
    expect(started()).toHaveLength(2);
  });
});

describe('voice or sound file', () => {
  it.each([
    ['voice_1', '/+8fHx8=', 'opus', false],
    ['voice_1', 'httpAAAA', 'imbe', false],
    ['voice_1', '/client/radios/x.wav', undefined, false],
    ['voice_1', '/client/radios/x.wav', 0.5, true],
    ['transmission_mid', '/client/radios/default/sounds/transMid.wav', 1, true],
    ['alert', 'radios/default/sounds/x.wav', undefined, true],
    ['alert', 'data:audio/wav;base64,UklGR', undefined, true],
    ['alert', 'GkXfo59ChoEB', undefined, false],
  ])('%s %s (third %s): sound file %s', (key, source, third, file) => {
    expect(isSoundFileSource(key, source, third)).toBe(file);
  });
});

describe('sound files', () => {
  it('a transmission sound starts silent, moves to the sound gain when it plays, and takes its volume there', async () => {
    const engine = await startedEngine();
    engine.playAudio('transmission_start', '/s/transStart.wav', 0.8);
    const sound = fakeLibrary.soundsOf('/s/transStart.wav')[0];
    expect([sound.level, sound.muted, sound.plays]).toEqual([0, true, 1]);
    expect(sound.node!.outputs).toEqual([fakeLibrary.master]);
    sound.emit('play');
    expect(sound.node!.outputs).toEqual([engine.sfxGainNode]);
    expect([sound.muted, sound.level]).toEqual([false, 0.8]);
  });

  it('without the sound gain a transmission sound stays at volume 0', async () => {
    const engine = await startedEngine();
    engine.sfxGainNode = null;
    engine.playAudio('transmission_mid', '/s/transMid.wav', 1, true);
    const sound = fakeLibrary.soundsOf('/s/transMid.wav')[0];
    sound.emit('play');
    expect([sound.level, sound.loop, sound.node!.outputs]).toEqual([0, true, [fakeLibrary.master]]);
  });

  it('another sound file starts at a quarter of the voice level, through the library into the effects chain', async () => {
    const engine = await startedEngine();
    engine.setVolume(50);
    engine.playAudio('alert', '/s/alert.wav', 0.5);
    const sound = fakeLibrary.soundsOf('/s/alert.wav')[0];
    expect(sound.level).toBeCloseTo(0.5 * 0.3 * 0.25);
    sound.emit('play');
    expect(sound.node!.outputs).toEqual([fakeLibrary.master]);
    expect(fakeLibrary.master!.outputs).toEqual([engine.fxInputGain]);
  });

  it('a new sound for the key fades the old one out; the end of a sound that does not loop removes and unloads it', async () => {
    const engine = await startedEngine();
    engine.playAudio('alert', '/s/one.wav', 1);
    const first = fakeLibrary.soundsOf('/s/one.wav')[0];
    engine.playAudio('alert', '/s/two.wav', 1);
    expect(first.fades).toEqual([[first.level, 0, 30]]);
    const second = fakeLibrary.soundsOf('/s/two.wav')[0];
    expect(engine.players.get('alert')?.sound).toBe(second);
    first.emit('end');
    expect(engine.players.get('alert')?.sound).toBe(second);
    second.emit('end');
    expect([engine.players.has('alert'), second.unloaded]).toEqual([false, 1]);
  });

  it('a sound the library cannot make is left out with a log line', async () => {
    const engine = await startedEngine();
    fakeLibrary.refuse.add('/s/odd.xyz');
    expect(() => engine.playAudio('alert', '/s/odd.xyz', 1)).not.toThrow();
    expect(engine.players.has('alert')).toBe(false);
    expect(logs.warn.some((l) => l.startsWith('[audio] Could not make a sound for alert:'))).toBe(true);
  });
});

describe('stopping', () => {
  it('stopAudio fades a talking key out in 30 ms; a new chunk starts a new run 100 ms later and cuts the old chunks', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_7', chunk(300), 'opus');
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    playback().currentTime = 0.1;
    engine.stopAudio('voice_7');
    const buffer = engine.audioBuffers.get('voice_7')!;
    expect([buffer.isPlaying, buffer.chunks.length]).toEqual([false, 0]);
    expect(param(buffer.gainNode!.gain).events.at(-1)).toEqual({ type: 'ramp', value: 0, time: 0.13 });
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(99);
    expect(started()).toHaveLength(2);
    playback().currentTime = 0.25;
    await vi.advanceTimersByTimeAsync(1);
    const [old, waiting, fresh] = started();
    // The old chunks, silenced by the stop, are cut as the new one fades in after them.
    expect([old.stoppedAt, waiting.stoppedAt, fresh.startedAt]).toEqual([0.255, 0.255, 0.255]);
    expect(param(buffer.gainNode!.gain).events.slice(-4)).toEqual([
      { type: 'cancel', time: 0.25 },
      { type: 'set', value: 1, time: 0.25 },
      { type: 'ramp', value: 0, time: 0.255 },
      { type: 'ramp', value: 0.8, time: 0.27 },
    ]);
    // The old run gives way when its chunks end: the queue is not taken twice.
    old.end();
    waiting.end();
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(0);
    expect(started().map((s) => s.startedAt)).toEqual([0.025, expect.closeTo(0.325, 9), 0.255, expect.closeTo(0.555, 9)]);
  });

  it('a chunk just after a stop waits its full 100 ms; the stopped run waiting for late chunks does not take it', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    started()[0].end();
    await vi.advanceTimersByTimeAsync(10);
    engine.stopAudio('voice_7');
    await vi.advanceTimersByTimeAsync(10);
    engine.playAudio('voice_7', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(99);
    expect(started()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(started()).toHaveLength(2);
  });

  it('a queue stuck on a chunk that never ends is reset by the health check, and the next chunk plays alone', async () => {
    const engine = await startedEngine();
    engine.playAudio('voice_8', chunk(300), 'opus');
    engine.playAudio('voice_8', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    const stuck = started();
    // The check runs every 5 s; the one after the chunk has played for more than 5 s resets it.
    await vi.advanceTimersByTimeAsync(10000);
    expect(logs.warn.some((l) => l.startsWith('[audio health] audioBuffer stuck for user voice_8'))).toBe(true);
    engine.playAudio('voice_8', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    expect(started()).toHaveLength(3);
    expect(stuck.map((s) => s.stoppedAt)).toEqual([0.005, 0.005]);
    stuck.forEach((s) => s.end());
    expect(started()).toHaveLength(3);
  });

  it('stopAllAudio stops players, background loops and queues; nuclearAudioStop also stops stray library sounds', async () => {
    const engine = await startedEngine();
    engine.playAudio('alert', '/s/alert.wav', 1);
    engine.playAudio('voice_1', chunk(300), 'opus');
    await vi.advanceTimersByTimeAsync(100);
    const stray = new FakeSound(['/s/stray.wav']);
    stray.isPlaying = true;
    fakeLibrary.sounds.push(stray);
    engine._transmissionPlaying = true;
    engine.nuclearAudioStop();
    expect([engine.players.size, engine.audioBuffers.get('voice_1')!.isPlaying, stray.isPlaying, engine._transmissionPlaying]).toEqual([0, false, false, false]);
  });
});
