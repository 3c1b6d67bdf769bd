import { describe, expect, it, vi } from 'vitest';
import {
  FakeBiquad,
  FakeContext,
  FakeGain,
  FakeNode,
  FakeOscillator,
  FakeSound,
  FakeWorkletNode,
  fakeLibrary,
  pathFrom,
  type FakeParam,
} from './fakeAudio';
import { startedEngine as startedEngineOf, useFakeAudioPlatform } from './testEngine';

vi.mock('./howlerAdapter', async () => (await import('./fakeAudio')).fakeLibraryModule());

const { AudioManager } = await import('./AudioManager');
const { computeSignalDegradationParams } = await import('./signalDegradation');
const { createOutputBoundCurve } = await import('./fxChain');
type Engine = InstanceType<typeof AudioManager>;

const libraryContext = () => fakeLibrary.ctx as FakeContext;
const masterGain = () => fakeLibrary.master as FakeGain & { _KestrinRouted?: boolean };
const param = (p: AudioParam | null | undefined) => p as unknown as FakeParam;

const logs = useFakeAudioPlatform();
const startedEngine = () => startedEngineOf(() => new AudioManager());

describe('construction', () => {
  it('switches auto-suspend off, makes the library context, and 200 ms later builds chain and tone context', async () => {
    const engine = new AudioManager();
    expect(fakeLibrary.autoSuspend).toBe(false);
    expect((fakeLibrary.sounds[0] as FakeSound).src[0]).toMatch(/^data:audio\/wav;base64,UklGRigAAABXQVZF/);
    expect((fakeLibrary.sounds[0] as FakeSound).isPlaying).toBe(false);
    expect(engine.fxInputGain).toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(fakeLibrary.globalVolume).toBe(1);
    expect(engine.fxInputGain).not.toBeNull();
    expect(engine.toneAudioContext).toBeInstanceOf(FakeContext);
    expect(engine.toneAudioContext).not.toBe(libraryContext());
    expect(engine._healthCheckInterval).not.toBeNull();
  });

  it('without a library context the start step skips the chain and the retries build it later', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    await vi.advanceTimersByTimeAsync(200);
    expect(engine.fxInputGain).toBeNull();
    expect(engine.toneAudioContext).toBeNull();
    engine.ensureFXChain();
    await vi.advanceTimersByTimeAsync(300);
    fakeLibrary.makeContext();
    await vi.advanceTimersByTimeAsync(100);
    expect(engine.fxInputGain).not.toBeNull();
    expect(engine._fxChainRetries).toBe(0);
  });

  it('gives up after 50 retries (5 s) with one warning; the spent count only logs afterwards', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    engine.ensureFXChain();
    await vi.advanceTimersByTimeAsync(6000);
    expect(engine._fxChainRetries).toBe(50);
    expect(logs.warn.filter((l) => l.includes('not available after 50 retries'))).toHaveLength(1);
    engine.ensureFXChain();
    expect(logs.warn.filter((l) => l.includes('not available after 50 retries'))).toHaveLength(2);
  });
});

describe('volume model', () => {
  it.each([
    // multipliers, voice setting, tone setting -> voice level, tone level, background level
    ['the engine defaults', undefined, undefined, undefined, 0.8, 0.08, 0.15],
    ['the core at its defaults', [0.5, 0.1], 50, 50, 0.25, 0.05, 0.25],
    ['the core at full volume', [0.5, 0.1], 100, 100, 0.5, 0.1, 0.5],
    ['both at 0', [0.5, 0.1], 0, 0, 0, 0, 0],
    ['a voice volume above the scale', [0.5, 0.1], 250, 50, 1, 0.05, 0.25],
    ['a negative voice volume', [0.5, 0.1], -10, 50, 0, 0.05, 0.25],
    ['multipliers clamped to 0..1', [2, -1], 100, 100, 1, 0, 1],
    ['engine multipliers, settings applied', undefined, 30, 40, 0.18, 0.112, 0.24],
  ])('%s', async (_name, multipliers, voice, tone, voiceLevel, toneLevel, backgroundLevel) => {
    const engine = await startedEngine();
    if (multipliers) engine.setVolumeMultipliers(multipliers[0], multipliers[1]);
    if (voice !== undefined) engine.setVolume(voice);
    if (tone !== undefined) engine.setToneVolume(tone);
    expect(engine.masterVolume).toBeCloseTo(voiceLevel, 9);
    expect(engine._toneVolume).toBeCloseTo(toneLevel, 9);
    const bg = param(engine.bgAudioGainNode!.gain);
    expect(tone === undefined ? bg.value : bg.target).toBeCloseTo(backgroundLevel, 9);
  });

  it('values that are not numbers change nothing', async () => {
    const engine = await startedEngine();
    engine.setVolumeMultipliers(0.5, 0.1);
    engine.setVolume(40);
    engine.setToneVolume(60);
    for (const bad of [undefined, null, NaN, '70', Infinity]) {
      engine.setVolume(bad as number);
      engine.setToneVolume(bad as number);
      engine.setVolumeMultipliers(bad as number, bad as number);
    }
    expect(engine.masterVolume).toBeCloseTo(0.2, 9);
    expect(engine._toneVolume).toBeCloseTo(0.06, 9);
    expect([engine._rawVoiceVolume, engine._rawToneVolume, engine._voiceMultiplier, engine._toneMultiplier]).toEqual([40, 60, 0.5, 0.1]);
  });

  it('multipliers alone recompute no level', async () => {
    const engine = await startedEngine();
    engine.setVolumeMultipliers(0.5, 0.1);
    expect(engine.masterVolume).toBe(0.8);
    expect(engine._toneVolume).toBe(0.08);
  });

  it('a chain built at construction starts at the levels, and a later build uses the new multipliers', async () => {
    const engine = await startedEngine();
    expect(param(engine.voiceVolumeNode!.gain).value).toBeCloseTo(0.8, 9);
    expect(param(engine.sfxGainNode!.gain).value).toBeCloseTo(0.08, 9);
    expect(param(engine.bgAudioGainNode!.gain).value).toBeCloseTo(0.15, 9);

    fakeLibrary.makesContext = false;
    const later = new AudioManager();
    later.setVolumeMultipliers(0.5, 0.1);
    fakeLibrary.makeContext();
    later.ensureFXChain();
    expect(param(later.bgAudioGainNode!.gain).value).toBeCloseTo(0.125, 9);
  });

  it.each([
    ['setVolume', (e: Engine) => e.setVolume(100), (e: Engine) => e.voiceVolumeNode, 0.6],
    ['setToneVolume on the sound gain', (e: Engine) => e.setToneVolume(100), (e: Engine) => e.sfxGainNode, 0.28],
    ['setToneVolume on the background gain', (e: Engine) => e.setToneVolume(100), (e: Engine) => e.bgAudioGainNode, 0.6],
  ])('%s holds the current value and ramps linearly over 20 ms', async (_name, change, node, level) => {
    const engine = await startedEngine();
    const gain = param(node(engine)!.gain);
    libraryContext().currentTime = 12.5;
    gain.value = 0.33;
    gain.events = [];
    change(engine);
    expect(gain.events).toEqual([
      { type: 'cancel', time: 12.5 },
      { type: 'set', value: 0.33, time: 12.5 },
      { type: 'ramp', value: expect.closeTo(level, 9), time: 12.52 },
    ]);
  });

  it('setVolume gives every library sound the voice level, replacing its start volume', async () => {
    const engine = await startedEngine();
    const sound = new FakeSound(['/x.wav'], 0.25 * 0.8);
    engine.players.set('voice_7', { sound, key: 'voice_7' });
    engine.setVolume(50);
    expect(sound.level).toBeCloseTo(0.3, 9);
  });

  it('the 2D mute silences players and background, unmute restores the players only', async () => {
    const engine = await startedEngine();
    const player = new FakeSound([], 0.5);
    const siren = new FakeSound([], 0.4);
    engine.players.set('voice_1', { sound: player, key: 'voice_1' });
    engine.backgroundPlayers.set('siren_1', { sound: siren, key: 'siren_1', type: 'siren' });
    const stopNoise = vi.spyOn(engine, 'stopTransmissionAudio');
    engine.mute2DAudio();
    expect([engine._mute2DMultiplier, player.level, siren.level]).toEqual([0, 0, 0]);
    expect(stopNoise).toHaveBeenCalled();
    engine.setVolume(100);
    expect(player.level).toBe(0);
    engine.unmute2DAudio();
    expect([engine._mute2DMultiplier, player.level, siren.level]).toEqual([1, 0.6, 0]);
  });
});

describe('contexts', () => {
  it('without a usable library context makes an own one and keeps returning it', () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    const own = engine.getAudioContext();
    expect(own).toBeInstanceOf(FakeContext);
    expect(engine.getAudioContext()).toBe(own);
    const library = fakeLibrary.makeContext();
    expect(engine.getAudioContext()).toBe(library);
  });

  it('a new library context makes the engine forget the old chain and route the new master gain', async () => {
    const engine = await startedEngine();
    const hook = { setVoiceVolume: vi.fn(), setToneVolume: vi.fn(), setRadioFXInput: vi.fn(), dispose: vi.fn() };
    engine.setAudio3DManager(hook);
    const oldInput = engine.fxInputGain;
    expect(masterGain()._KestrinRouted).toBe(true);
    const fresh = fakeLibrary.makeContext();
    masterGain()._KestrinRouted = true;
    expect(engine.getAudioContext()).toBe(fresh);
    expect(engine.fxInputGain).toBeNull();
    expect(engine._rxSignalNodes).toBeNull();
    expect(masterGain()._KestrinRouted).toBe(false);
    expect(hook.setRadioFXInput).toHaveBeenLastCalledWith(null);
    engine.ensureFXChain();
    expect(engine.fxInputGain).not.toBe(oldInput);
    expect((engine.fxInputGain as unknown as FakeNode).context).toBe(fresh);
    expect(masterGain().outputs).toEqual([engine.fxInputGain]);
  });

  it('with the library context closed, the chain is built on an own context and the library output stays where it was', () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    const closed = fakeLibrary.makeContext();
    closed.state = 'closed';
    engine.ensureFXChain();
    const own = (engine.fxInputGain as unknown as FakeNode).context;
    expect(own).not.toBe(closed);
    expect(engine.audioContext).toBe(own);
    expect(masterGain().outputs).toEqual([closed.destination]);
    expect(masterGain()._KestrinRouted).toBeUndefined();
  });

  it('the tone context and the playback context resume themselves when suspended', async () => {
    const engine = await startedEngine();
    for (const ctx of [libraryContext(), engine.toneAudioContext as unknown as FakeContext]) {
      ctx.state = 'suspended';
      ctx.onstatechange?.();
      expect(ctx.resumed).toBe(1);
    }
  });

  it('resumeAudioContext resumes only suspended contexts', async () => {
    const engine = await startedEngine();
    const tone = engine.toneAudioContext as unknown as FakeContext;
    tone.state = 'suspended';
    await engine.resumeAudioContext();
    expect([libraryContext().resumed, tone.resumed]).toEqual([0, 1]);
  });

  it('dispose closes the tone context but never the library context', async () => {
    const engine = await startedEngine();
    const tone = engine.toneAudioContext as unknown as FakeContext;
    engine.dispose();
    engine.dispose();
    expect([tone.closed, libraryContext().closed]).toEqual([1, 0]);
    expect(engine.audioContext).toBeNull();
    expect(engine._healthCheckInterval).toBeNull();
  });

  it('dispose before the start step cancels it', async () => {
    const engine = new AudioManager();
    engine.dispose();
    await vi.advanceTimersByTimeAsync(300);
    expect(engine.fxInputGain).toBeNull();
    expect(engine._healthCheckInterval).toBeNull();
  });
});

describe('radio effects chain', () => {
  it('runs input gain to destination in signal order, with the degradation stage behind the voice level and the output bound last', async () => {
    const engine = await startedEngine();
    const kinds = pathFrom(engine.fxInputGain as unknown as FakeNode).map((n) => {
      if (n instanceof FakeBiquad) return n.type;
      return n.kind;
    });
    expect(kinds).toEqual([
      'gain', 'highpass', 'lowpass', 'lowpass', 'highshelf', 'compressor', 'compressor', 'compressor',
      'waveshaper', 'peaking', 'gain', 'highpass', 'lowpass', 'gain', 'worklet', 'gain', 'gain', 'gain', 'waveshaper', 'destination',
    ]);
    expect(engine.radioFXInput).toBe(engine.fxInputGain);
    expect(masterGain().outputs).toEqual([engine.fxInputGain]);
  });

  it('bounds the output: the curve leaves everything below 0.8 as it is and never passes full scale', () => {
    const curve = createOutputBoundCurve();
    const n = curve.length;
    // The gain in front maps four times full scale onto the curve's ends.
    const xOf = (i: number) => 4 * ((2 * i) / (n - 1) - 1);
    const at = (x: number) => curve[Math.round(((x / 4 + 1) / 2) * (n - 1))];
    expect(curve[(n - 1) / 2]).toBe(0);
    for (let i = 0; i < n; i++) if (Math.abs(xOf(i)) <= 0.8) expect(Math.abs(curve[i] - xOf(i))).toBeLessThan(1e-6);
    for (let i = 1; i < n; i++) expect(curve[i]).toBeGreaterThanOrEqual(curve[i - 1]);
    expect(Math.max(...curve.map(Math.abs))).toBeLessThanOrEqual(1);
    expect(at(1.5)).toBeGreaterThan(0.99);
  });

  it('routes the library master gain exactly once', async () => {
    const engine = await startedEngine();
    const disconnect = vi.spyOn(masterGain(), 'disconnect');
    engine.ensureFXChain();
    engine.ensureFXChain();
    expect(disconnect).not.toHaveBeenCalled();
    expect(masterGain().outputs).toEqual([engine.fxInputGain]);
  });

  it('a config given before the chain exists is only stored; the build applies it', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    engine.setRadioFxConfig({ highpassFrequency: 600, distortionMode: 'tube' });
    expect(engine.radioFxConfig).toEqual({ highpassFrequency: 600, distortionMode: 'tube' });
    fakeLibrary.makeContext();
    engine.ensureFXChain();
    expect(param(engine.fxHighpass!.frequency).target).toBe(600);
    expect(param(engine.fxSoftener1!.frequency).target).toBe(5000);
    expect(param(engine.fxSoftener2!.gain).target).toBe(-2);
  });

  it('a new config re-sets the built chain in place at the current time', async () => {
    const engine = await startedEngine();
    const curve = engine.fxWaveshaper!.curve;
    libraryContext().currentTime = 3;
    engine.setRadioFxConfig({ lowpassFrequency: 2000, midBoost: -4, compression: 0, distortion: 100 });
    expect(param(engine.fxLowpass!.frequency).events.at(-1)).toEqual({ type: 'set', value: 2000, time: 3 });
    expect(param(engine.fxMidEQ!.gain).target).toBe(-4);
    expect(param(engine.fxCompressor!.ratio).target).toBe(1);
    expect(engine.fxWaveshaper!.curve).not.toBe(curve);
    expect(engine.fxWaveshaper!.oversample).toBe('2x');
  });

  it.each([
    ['a text', 'loud'],
    ['a list', [1, 2]],
    ['a number', 7],
  ])('settings that are %s become an empty record with a log line', async (_name, config) => {
    const engine = await startedEngine();
    engine.setRadioFxConfig({ highpassFrequency: 600 });
    expect(() => engine.setRadioFxConfig(config as never)).not.toThrow();
    expect(engine.radioFxConfig).toEqual({});
    expect(param(engine.fxHighpass!.frequency).target).toBe(250);
    expect(logs.warn.some((l) => l.includes('not an object'))).toBe(true);
  });
});

describe('signal degradation', () => {
  it.each([
    ['strength 5', true, 5, 25, { highpass: 1, lowpass: 22050, crushFactor: 1, dropoutChance: 0, volume: 1 }],
    ['strength 4', true, 4, 100, { highpass: 1, lowpass: 22050, crushFactor: 1, dropoutChance: 0, volume: 1 }],
    ['strength 3 at intensity 0', true, 3, 0, { highpass: 1, lowpass: 22050, crushFactor: 1, dropoutChance: 0, volume: 1 }],
    ['strength 3 switched off', false, 3, 50, { highpass: 1, lowpass: 22050, crushFactor: 1, dropoutChance: 0, volume: 1 }],
    ['strength 3 at 50', true, 3, 50, { highpass: 180, lowpass: 3600, crushFactor: 2, dropoutChance: 0.002, volume: 0.95 }],
    ['strength 2 at 25', true, 2, 25, { highpass: 200.5, lowpass: 12225, crushFactor: 4.5, dropoutChance: 0.015, volume: 0.825 }],
    ['strength 2 at 75: halfway to strength 1', true, 2, 75, { highpass: 550, lowpass: 1900, crushFactor: 14, dropoutChance: 0.075, volume: 0.425 }],
    ['strength 2 at 100', true, 2, 100, { highpass: 700, lowpass: 1400, crushFactor: 20, dropoutChance: 0.12, volume: 0.2 }],
    ['strength 1 at 100', true, 1, 100, { highpass: 700, lowpass: 1400, crushFactor: 20, dropoutChance: 0.12, volume: 0.2 }],
    ['strength 2.5 has no row', true, 2.5, 50, { highpass: 1, lowpass: 22050, crushFactor: 1, dropoutChance: 0, volume: 1 }],
    ['strength 2.5 above r = 1 worsens towards strength 1', true, 2.5, 100, { highpass: 700, lowpass: 1400, crushFactor: 20, dropoutChance: 0.12, volume: 0.2 }],
  ])('%s', (_name, enabled, strength, intensity, expected) => {
    const p = computeSignalDegradationParams(enabled, strength, intensity);
    for (const [key, value] of Object.entries(expected)) expect(p[key as keyof typeof p], key).toBeCloseTo(value, 9);
  });

  it.each([
    ['"2"', '2', 2],
    ['" 3 "', ' 3 ', 3],
    ['a text that is no number', 'weak', 5],
    ['NaN', NaN, 5],
    ['9', 9, 5],
    ['0', 0, 1],
  ])('setSignalStrength(%s) stores %s', async (_name, value, stored) => {
    const engine = await startedEngine();
    engine.setSignalStrength(3);
    engine.setSignalStrength(value as number);
    expect(engine._signalStrength).toBe(stored);
  });

  it('a changed strength ramps the RX stage over 0.15 s and tells its crusher', async () => {
    const engine = await startedEngine();
    await vi.advanceTimersByTimeAsync(20);
    const rx = engine._rxSignalNodes!;
    const crusher = rx.crusher as unknown as FakeWorkletNode;
    libraryContext().currentTime = 2;
    engine.setSignalStrength(2);
    expect(param(rx.highpass.frequency).events.at(-1)).toEqual({ type: 'ramp', value: expect.closeTo(200.5, 9), time: 2.15 });
    expect(param(rx.volume.gain).events.at(-1)).toEqual({ type: 'ramp', value: expect.closeTo(0.825, 9), time: 2.15 });
    expect(crusher.port.messages.at(-1)).toEqual({ crushFactor: 4.5, dropoutChance: expect.closeTo(0.015, 9) });
    const before = param(rx.highpass.frequency).events.length;
    engine.setSignalStrength('2');
    expect(param(rx.highpass.frequency).events).toHaveLength(before);
  });

  it('the intensity is clamped, and one that is not a number is ignored with a log line', async () => {
    const engine = await startedEngine();
    engine.setSignalDegradationIntensity(250);
    expect(engine._signalDegradationIntensity).toBe(100);
    engine.setSignalDegradationIntensity('lots' as never);
    expect(engine._signalDegradationIntensity).toBe(100);
    expect(logs.warn.some((l) => l.startsWith('[signal] Ignoring'))).toBe(true);
  });
});

describe('worklet registration', () => {
  it('registers once per context and wires the crusher into a running RX stage with a faded swap', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    const ctx = fakeLibrary.makeContext();
    engine.ensureFXChain();
    expect(ctx.addedModules).toEqual(['blob:processor']);
    const rx = engine._rxSignalNodes!;
    expect(rx.crusher).toBeNull();
    expect((rx.crusherGate as unknown as FakeNode).outputs).toEqual([rx.volume]);
    await Promise.resolve();
    expect(logs.log).toContain('[signal] AudioWorklet registered');
    const gate = param(rx.crusherGate.gain);
    expect(gate.events.at(-1)).toEqual({ type: 'ramp', value: 0, time: 0.008 });
    expect((rx.crusherGate as unknown as FakeNode).outputs).toEqual([rx.volume]);
    await vi.advanceTimersByTimeAsync(12);
    expect((rx.crusherGate as unknown as FakeNode).outputs).toEqual([rx.crusher]);
    expect((rx.crusher as unknown as FakeNode).outputs).toEqual([rx.volume]);
    expect(gate.events.at(-1)).toEqual({ type: 'ramp', value: 1, time: 0.008 });
    expect(logs.log).toContain('[signal] Crusher wired into RX chain (post-registration, clean swap)');
    engine.registerSignalWorklet(ctx as never);
    await vi.advanceTimersByTimeAsync(200);
    expect(ctx.addedModules).toHaveLength(1);
  });

  it('a refused module leaves the stage without a crusher, warns, and lets a later registration try again', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    const ctx = fakeLibrary.makeContext();
    ctx.worklet = 'refuse';
    await vi.advanceTimersByTimeAsync(250);
    expect(logs.warn.filter((l) => l.startsWith('[signal] AudioWorklet registration failed:'))).toHaveLength(1);
    expect(engine._rxSignalNodes!.crusher).toBeNull();
    expect((engine._rxSignalNodes!.crusherGate as unknown as FakeNode).outputs).toEqual([engine._rxSignalNodes!.volume]);
    ctx.worklet = 'accept';
    engine.registerSignalWorklet(ctx as never);
    await vi.advanceTimersByTimeAsync(20);
    expect(engine._rxSignalNodes!.crusher).toBeInstanceOf(FakeWorkletNode);
  });

  it('a stage made after the registration has its crusher from the start', async () => {
    const engine = await startedEngine();
    const tone = engine.toneAudioContext as unknown as FakeContext;
    const stage = engine.createSignalDegradationNodes(tone as never, { includeNoise: false });
    expect(stage.crusher).toBeInstanceOf(FakeWorkletNode);
    expect((stage.crusher as unknown as FakeWorkletNode).port.messages).toEqual([{ crushFactor: 1, dropoutChance: 0 }]);
  });

  it('a context without worklet support is left alone', async () => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    const ctx = fakeLibrary.makeContext();
    ctx.audioWorklet = undefined;
    engine.registerSignalWorklet(ctx as never);
    expect(engine._pendingWorkletContexts.has(ctx as never)).toBe(false);
  });
});

describe('tones', () => {
  function toneEngine() {
    const engine = new AudioManager();
    engine.mergeTones('default', {
      PTT: [{ freq: 1000, duration: 60, delay: 80 }, { freq: 1500, duration: 60 }],
      ALERT_1: [{ freq: 853, duration: 200 }],
      BEEP: [{ freq: 2000, duration: 50 }],
      TAIL: [{ freq: 500, duration: 50, delay: 200 }],
      CHORD: [{ freq: 500, duration: 50 }, { freq: 700, duration: 50 }],
      BONK: [],
    });
    return engine;
  }

  it.each([
    ['PTT', 'sequence', 'PTT', 1],
    ['ptt', 'sequence', 'ptt', 0],
    ['ALERT_1_TRUNKED', 'sequence', 'ALERT_1', 0],
    ['ALERT_1_PATCHED', 'sequence', 'ALERT_1', 0],
    ['BEEP_PATCHED', 'sequence', 'BEEP', 1],
    ['BONK', 'wav', 'BONK', 1],
    ['Bonk', 'wav', 'Bonk', 0],
  ])('playTone(%s) plays a %s as %s at priority %i', async (name, kind, played, priority) => {
    const engine = toneEngine();
    const sequence = vi.spyOn(engine, 'playToneSequence').mockResolvedValue();
    const wav = vi.spyOn(engine, 'playWavTone').mockResolvedValue();
    await engine.playTone(name);
    if (kind === 'wav') expect(wav).toHaveBeenCalledWith(played, priority);
    else expect(sequence).toHaveBeenCalledWith(engine.getToneConfig(played), priority);
  });

  it.each([
    ['ALERT_2_TRUNKED', '[tone] "ALERT_2_TRUNKED" not found for model: default'],
    ['alert_1_trunked', '[tone] "alert_1_trunked" not found for model: default'],
    [undefined, '[tone] "" not found for model: default'],
  ])('playTone(%s) warns and resolves', async (name, warning) => {
    const engine = toneEngine();
    await expect(engine.playTone(name as never)).resolves.toBeUndefined();
    expect(logs.warn).toContain(warning);
  });

  it('schedules each step with its own gain and keeps the tone active for its length', async () => {
    const engine = toneEngine();
    const tone = engine.getToneAudioContext() as unknown as FakeContext;
    tone.currentTime = 10;
    engine.setToneVolume(50);
    const level = engine._toneVolume;
    const playing = engine.playTone('PTT');
    await vi.advanceTimersByTimeAsync(0);
    const [first, second] = tone.of(FakeOscillator);
    expect([first.frequency.value, first.startedAt, first.stoppedAt]).toEqual([1000, 10, 10.06]);
    expect([second.frequency.value, second.startedAt, second.stoppedAt]).toEqual([1500, 10.08, expect.closeTo(10.14, 9)]);
    const gain = (first.outputs[0] as FakeGain).gain;
    expect(gain.events).toEqual([
      { type: 'set', value: 0, time: 10 },
      { type: 'ramp', value: level, time: 10.001 },
      { type: 'set', value: level, time: expect.closeTo(10.059, 9) },
      { type: 'ramp', value: 0, time: 10.06 },
    ]);
    expect(engine._activeTones.size).toBe(1);
    await vi.advanceTimersByTimeAsync(139);
    expect(engine._activeTones.size).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await playing;
    expect(engine._activeTones.size).toBe(0);
  });

  it.each([
    ['a last step with a delay stays active after its sound', 'TAIL', 250],
    ['steps without delays sound together', 'CHORD', 50],
  ])('%s', async (_name, tone, activeMs) => {
    const engine = toneEngine();
    const ctx = engine.getToneAudioContext() as unknown as FakeContext;
    void engine.playTone(tone);
    await vi.advanceTimersByTimeAsync(0);
    expect(new Set(ctx.of(FakeOscillator).map((o) => o.startedAt))).toEqual(new Set([0]));
    await vi.advanceTimersByTimeAsync(activeMs - 1);
    expect(engine._activeTones.size).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(engine._activeTones.size).toBe(0);
  });

  it('a tone started while the 2D mute holds plays at level 0; a volume change reaches only later tones', async () => {
    const engine = toneEngine();
    const ctx = engine.getToneAudioContext() as unknown as FakeContext;
    engine.mute2DAudio();
    void engine.playTone('BEEP');
    await vi.advanceTimersByTimeAsync(0);
    engine.unmute2DAudio();
    engine.setToneVolume(100);
    void engine.playTone('BEEP');
    await vi.advanceTimersByTimeAsync(0);
    const levels = ctx.of(FakeOscillator).map((o) => ((o.outputs[0] as FakeGain).gain.events[1] as { value: number }).value);
    expect(levels).toEqual([0, expect.closeTo(0.28, 9)]);
  });

  it('a priority tone ducks lower tones to a tenth over 20 ms and they come back when it ends', async () => {
    const engine = toneEngine();
    const ctx = engine.getToneAudioContext() as unknown as FakeContext;
    const duck = () => {
      const g = new FakeGain('gain', ctx);
      return g as unknown as GainNode;
    };
    const alert = duck();
    const other = duck();
    const ptt = duck();
    const last = (g: GainNode) => (g.gain as unknown as FakeParam).events.at(-1);
    ctx.currentTime = 1;
    engine._registerActiveTone(Symbol('a'), 0, alert);
    const second = Symbol('b');
    engine._registerActiveTone(second, 0, other);
    expect([last(alert), last(other)]).toEqual([{ type: 'ramp', value: 1, time: 1.02 }, { type: 'ramp', value: 1, time: 1.02 }]);
    const token = Symbol('ptt');
    ctx.currentTime = 2;
    engine._registerActiveTone(token, 1, ptt);
    expect([last(alert), last(other), last(ptt)]).toEqual([
      { type: 'ramp', value: 0.1, time: 2.02 },
      { type: 'ramp', value: 0.1, time: 2.02 },
      { type: 'ramp', value: 1, time: 2.02 },
    ]);
    ctx.currentTime = 3;
    engine._unregisterActiveTone(token);
    expect([last(alert), last(other)]).toEqual([{ type: 'ramp', value: 1, time: 3.02 }, { type: 'ramp', value: 1, time: 3.02 }]);
  });

  it.each([
    ['no server answers', {}, '[tone] WAV not found for "BONK" (model: default)'],
    ['the file does not decode', { '/client/radios/default/sounds/bonk.wav': '' }, '[tone] WAV "BONK" error:'],
  ])('a WAV tone that fails (%s) logs, plays nothing and leaves no active tone', async (_name, files, error) => {
    vi.stubGlobal('fetch', async (url: string) => {
      const body = (files as Record<string, string>)[url];
      return body === undefined ? new Response('', { status: 404 }) : new Response(body, { status: 200 });
    });
    const engine = toneEngine();
    await engine.playTone('BONK');
    expect(logs.error.some((l) => l.startsWith(error))).toBe(true);
    expect(engine._activeTones.size).toBe(0);
  });

  it('a WAV tone plays its clip with a short fade in and out, and ends when the clip ends', async () => {
    vi.stubGlobal('fetch', async (url: string) =>
      url === '/client/radios/default/sounds/bonk.wav' ? new Response('x'.repeat(150), { status: 200 }) : new Response('', { status: 404 }));
    const engine = toneEngine();
    const ctx = engine.getToneAudioContext() as unknown as FakeContext;
    ctx.currentTime = 5;
    const playing = engine.playTone('BONK');
    await vi.waitFor(() => expect(engine._activeTones.size).toBe(1));
    const source = ctx.nodes.filter((n) => n.kind === 'source').at(-1) as unknown as { onended: () => void; startedAt: number; outputs: FakeGain[] };
    const level = engine._toneVolume;
    expect(source.startedAt).toBe(5);
    expect(source.outputs[0].gain.events).toEqual([
      { type: 'set', value: 0, time: 5 },
      { type: 'ramp', value: level, time: 5.003 },
      { type: 'set', value: level, time: expect.closeTo(5.145, 9) },
      { type: 'ramp', value: 0, time: expect.closeTo(5.15, 9) },
    ]);
    source.onended();
    await playing;
    expect(engine._activeTones.size).toBe(0);
  });
});

describe('blocked keys, counts and the health check', () => {
  it('blocking stops the key, and the set answers and clears', async () => {
    const engine = await startedEngine();
    const stop = vi.spyOn(engine, 'stopAudio');
    engine.blockUser('voice_7');
    expect(stop).toHaveBeenCalledWith('voice_7');
    expect([engine.isUserBlocked('voice_7'), engine.isUserBlocked('voice_8')]).toEqual([true, false]);
    engine.unblockUser('voice_7');
    expect(engine.isUserBlocked('voice_7')).toBe(false);
    engine.blockUser('voice_9');
    engine.clearBlockedUsers();
    expect(engine.blockedUsers.size).toBe(0);
  });

  it('counts players and background players', async () => {
    const engine = await startedEngine();
    engine.players.set('a', { sound: new FakeSound(), key: 'a' });
    engine.backgroundPlayers.set('siren_1', { sound: new FakeSound(), key: 'siren_1', type: 'siren' });
    engine.backgroundPlayers.set('heli_1', { sound: new FakeSound(), key: 'heli_1', type: 'heli' });
    expect([engine.getActivePlayerCount(), engine.getBackgroundPlayerCount()]).toEqual([1, 2]);
  });

  function voiceBuffer(lastChunkAgoMs: number | 0) {
    return {
      chunks: [{} as AudioBuffer],
      isPlaying: true,
      gainNode: null,
      _imbeOwned: false,
      _rfChain: null,
      _lastChunkTime: lastChunkAgoMs === 0 ? 0 : Date.now() - lastChunkAgoMs,
      _draining: false,
      _drainTimeout: null,
    };
  }

  it('resets a queue stuck for more than 5 s and leaves the others', async () => {
    const engine = await startedEngine();
    // A chunk's start falls between the wall clock's milliseconds; the log gives whole ones.
    const stuck = voiceBuffer(6000.4);
    const fresh = voiceBuffer(4000);
    const never = voiceBuffer(0);
    engine.audioBuffers.set('voice_1', stuck);
    engine.audioBuffers.set('voice_2', fresh);
    engine.audioBuffers.set('voice_3', never);
    engine.checkAudioHealth();
    expect([stuck.isPlaying, stuck.chunks.length, stuck._lastChunkTime]).toEqual([false, 0, 0]);
    expect(logs.warn.some((l) => /^\[audio health\] audioBuffer stuck for user voice_1 \(6000ms\), resetting$/.test(l))).toBe(true);
    expect([fresh.isPlaying, fresh.chunks.length, never.isPlaying]).toEqual([true, 1, true]);
  });

  it('runs every 5 s from the start step on', async () => {
    const engine = new AudioManager();
    const check = vi.spyOn(engine, 'checkAudioHealth');
    await vi.advanceTimersByTimeAsync(200 + 4999);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('force-stops transmission noise older than 30 s and fades out orphaned library sounds', async () => {
    const engine = await startedEngine();
    const stopNoise = vi.spyOn(engine, 'stopTransmissionAudio');
    engine._transmissionPlaying = true;
    engine._transmissionStartTime = Date.now() - 31000;
    const orphan = new FakeSound(['/x.wav']);
    orphan.isPlaying = true;
    orphan.position = 31;
    const held = new FakeSound(['/held.wav']);
    held.isPlaying = true;
    held.position = 40;
    engine.players.set('voice_3', { sound: held, key: 'voice_3' });
    fakeLibrary.sounds.push(orphan, held);
    engine.checkAudioHealth();
    expect(stopNoise).toHaveBeenCalled();
    expect(logs.warn).toContain('[audio health] Transmission audio stuck for >30s, force-stopping');
    expect(orphan.fades).toEqual([[1, 0, 30]]);
    expect(held.fades).toEqual([]);
  });

  it('the health check starts once and stops', async () => {
    const engine = await startedEngine();
    const first = engine._healthCheckInterval;
    engine.startHealthCheck();
    expect(engine._healthCheckInterval).toBe(first);
    engine.stopHealthCheck();
    expect(engine._healthCheckInterval).toBeNull();
  });
});

describe('nothing throws out of the engine', () => {
  it.each([
    ['setVolume', (e: Engine) => e.setVolume(50)],
    ['setToneVolume', (e: Engine) => e.setToneVolume(50)],
    ['setRadioFxConfig with junk', (e: Engine) => e.setRadioFxConfig('junk' as never)],
    ['setSignalStrength', (e: Engine) => e.setSignalStrength(1)],
    ['mute pair', (e: Engine) => (e.mute2DAudio(), e.unmute2DAudio())],
    ['stopAllAudio', (e: Engine) => e.stopAllAudio()],
    ['nuclearAudioStop', (e: Engine) => e.nuclearAudioStop()],
    ['checkAudioHealth', (e: Engine) => e.checkAudioHealth()],
    ['dispose', (e: Engine) => e.dispose()],
  ])('%s on an engine without any context', (_name, call) => {
    fakeLibrary.makesContext = false;
    const engine = new AudioManager();
    expect(() => call(engine)).not.toThrow();
  });

  it.each([
    ['playTone of a number', (e: Engine) => e.playTone(42 as never)],
    ['playToneSequence of junk', (e: Engine) => e.playToneSequence('junk' as never)],
    ['resumeAudioContext', (e: Engine) => e.resumeAudioContext()],
    ['setModel of an unknown model', (e: Engine) => e.setModel('unknown')],
  ])('%s resolves', async (_name, call) => {
    const engine = new AudioManager();
    await expect(call(engine)).resolves.toBeUndefined();
  });
});
