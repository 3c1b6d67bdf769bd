import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The engine module as the core sees it: records what the core does with a new engine.
const audio = vi.hoisted(() => ({
  made: [] as Array<Record<string, unknown>>,
  calls: [] as string[],
  failConstruction: false,
  failSetModel: false,
  releaseSetModel: undefined as undefined | (() => void),
}));

vi.mock('../audio', () => {
  class ToneManager {
    basePath: string;
    constructor(basePath: string) {
      this.basePath = basePath;
    }
  }
  class AudioManager {
    toneManager: ToneManager;
    bgAudioBasePath = '/client/radios/default/sounds';
    constructor(toneManager: ToneManager) {
      if (audio.failConstruction) throw new Error('no audio here');
      this.toneManager = toneManager;
      audio.made.push(this as unknown as Record<string, unknown>);
    }
    setVolumeMultipliers(voice: number, tone: number) {
      audio.calls.push(`multipliers ${voice} ${tone}`);
    }
    async setModel(model: string) {
      audio.calls.push(`setModel ${model}`);
      if (audio.failSetModel) throw new Error('tone table broke');
      await new Promise<void>((resolve) => {
        audio.releaseSetModel = resolve;
        if (!('hold' in audio)) resolve();
      });
    }
    ensureFXChain() {
      audio.calls.push('ensureFXChain');
    }
    setRadioFxConfig(fx: unknown) {
      audio.calls.push(`fx ${JSON.stringify(fx)}`);
    }
    setVolume(v: number) {
      audio.calls.push(`volume ${v}`);
    }
    setToneVolume(v: number) {
      audio.calls.push(`toneVolume ${v}`);
    }
  }
  return { AudioManager, ToneManager };
});

type Core = typeof import('./audioEngine');
type State = typeof import('./state');

async function freshCore(): Promise<Core & State> {
  vi.resetModules();
  const state = await import('./state');
  const core = await import('./audioEngine');
  return { ...state, ...core };
}

beforeEach(() => {
  Object.assign(audio, { made: [], calls: [], failConstruction: false, failSetModel: false, releaseSetModel: undefined });
  delete (audio as { hold?: boolean }).hold;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('ensureAudioEngine', () => {
  it('makes one engine rooted at the server assets and sets it up in order', async () => {
    const core = await freshCore();
    core.setDispatchState('settings', { voiceVolume: 70, sfxVolume: 20 });
    const engine = await core.ensureAudioEngine();
    expect(audio.made).toEqual([engine]);
    expect((engine.toneManager as unknown as { basePath: string }).basePath).toBe('/client/radios');
    expect(engine.bgAudioBasePath).toBe('/client/radios/default/sounds');
    expect(audio.calls).toEqual(['multipliers 0.5 0.1', 'setModel default', 'ensureFXChain', 'volume 70', 'toneVolume 20']);
    expect(core.existingAudioEngine()).toBe(engine);
  });

  it('callers during the creation share it, and later callers get the same engine', async () => {
    const core = await freshCore();
    (audio as { hold?: boolean }).hold = true;
    const first = core.ensureAudioEngine();
    const second = core.ensureAudioEngine();
    await vi.waitFor(() => expect(audio.releaseSetModel).toBeDefined());
    // The engine exists for everyone from its construction on, before the set-up has finished.
    expect(core.existingAudioEngine()).toBe(audio.made[0]);
    audio.releaseSetModel!();
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    expect(await core.ensureAudioEngine()).toBe(a);
    expect(audio.made).toHaveLength(1);
  });

  it('hands over radio-effects settings that arrived before the engine, once', async () => {
    const core = await freshCore();
    core.applyRadioFxConfig({ p25Enabled: false, highpassFrequency: 400 });
    core.applyRadioFxConfig({ highpassFrequency: 500 });
    await core.ensureAudioEngine();
    expect(audio.calls.filter((c) => c.startsWith('fx '))).toEqual(['fx {"highpassFrequency":500}']);
    core.applyRadioFxConfig({ lowpassFrequency: 3000 });
    expect(audio.calls.at(-1)).toBe('fx {"lowpassFrequency":3000}');
  });

  it.each([
    ['missing volumes count as 50', {}, ['volume 50', 'toneVolume 50']],
    ['0 stays 0', { voiceVolume: 0, sfxVolume: 0 }, ['volume 0', 'toneVolume 0']],
    ['texts count as missing', { voiceVolume: '80', sfxVolume: null }, ['volume 50', 'toneVolume 50']],
  ])('applyVolumes: %s', async (_name, settings, expected) => {
    const core = await freshCore();
    await core.ensureAudioEngine();
    audio.calls = [];
    core.setDispatchState('settings', (s) => ({ ...s, voiceVolume: undefined, sfxVolume: undefined, ...settings }) as never);
    core.applyVolumes();
    expect(audio.calls).toEqual(expected);
  });

  it('applyVolumes without an engine does nothing', async () => {
    const core = await freshCore();
    expect(() => core.applyVolumes()).not.toThrow();
    expect(audio.made).toHaveLength(0);
  });

  it('a creation that fails before the engine exists is forgotten; the next call tries again', async () => {
    const core = await freshCore();
    audio.failConstruction = true;
    await expect(core.ensureAudioEngine()).rejects.toThrow('no audio here');
    expect(core.existingAudioEngine()).toBeUndefined();
    audio.failConstruction = false;
    const engine = await core.ensureAudioEngine();
    expect(audio.made).toEqual([engine]);
  });

  it('a failure after the engine exists reaches the waiting callers; later calls get that engine', async () => {
    const core = await freshCore();
    audio.failSetModel = true;
    await expect(core.ensureAudioEngine()).rejects.toThrow('tone table broke');
    audio.failSetModel = false;
    await expect(core.ensureAudioEngine()).resolves.toBe(audio.made[0]);
    expect(audio.made).toHaveLength(1);
  });

  it('server assets are addressed from the page for now', async () => {
    const core = await freshCore();
    expect(core.serverAssetUrl('radio/imbe_vocoder.wasm')).toBe('/radio/imbe_vocoder.wasm');
  });
});
