import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeServer } from './testing/testServer';

// The engine module as the core sees it: records what the core does with a new engine.
const audio = vi.hoisted(() => ({
  made: [] as Array<Record<string, unknown>>,
  calls: [] as string[],
  failConstruction: false,
  failSetModel: false,
  micOk: true as unknown,
  holdSetModel: false,
  releaseSetModel: undefined as undefined | (() => void),
}));

vi.mock('../audio', () => {
  class ToneManager {
    basePath: string;
    constructor(basePath: string) {
      this.basePath = basePath;
    }
    clear() {
      audio.calls.push(`clear tone tables under ${this.basePath}`);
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
    mergeTones(model: string, tones: Record<string, unknown>) {
      audio.calls.push(`mergeTones ${model} ${Object.keys(tones).join(',')}`);
    }
    getModel() {
      return 'default';
    }
    async setModel(model: string) {
      audio.calls.push(`setModel ${model}`);
      if (audio.failSetModel) throw new Error('tone table broke');
      if (audio.holdSetModel) await new Promise<void>((resolve) => (audio.releaseSetModel = resolve));
    }
    async setupMicrophone() {
      audio.calls.push('setupMicrophone');
      return audio.micOk;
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
  return {
    AudioManager,
    ToneManager,
    setImbeWasmUrl: (url: string) => audio.calls.push(`setImbeWasmUrl ${url}`),
    patchAudioManagerForP25: (engine: unknown) => audio.calls.push(`patch ${audio.made.indexOf(engine as Record<string, unknown>)}`),
  };
});

/** A freshly loaded page: store, ports (with the page's audio port) and the engine handle. */
async function freshPage() {
  vi.resetModules();
  const state = await import('./state');
  const { installPorts } = await import('./ports');
  const { audioEnginePort } = await import('./audioPort');
  installPorts({ audio: audioEnginePort });
  const engine = await import('./audioEngine');
  const radioFx = await import('./radioFx');
  return { ...state, ...engine, ...radioFx, port: audioEnginePort };
}

let server: ReturnType<typeof installFakeServer>;

beforeEach(() => {
  Object.assign(audio, {
    made: [],
    calls: [],
    failConstruction: false,
    failSetModel: false,
    micOk: true,
    holdSetModel: false,
    releaseSetModel: undefined,
  });
  server = installFakeServer({ 'GET /radio/dispatch/tones': { json: { alert_a: [], PTT: [] } } });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('creating the engine on first need', () => {
  it('makes one engine rooted at the server assets and sets it up in order', async () => {
    const page = await freshPage();
    page.setDispatchState('settings', { voiceVolume: 70, sfxVolume: 20 });
    const engine = (await page.port.ensure()) as unknown as Record<string, unknown>;
    expect(audio.made).toEqual([engine]);
    expect((engine.toneManager as { basePath: string }).basePath).toBe('/client/radios');
    expect(engine.bgAudioBasePath).toBe('/client/radios/default/sounds');
    expect(audio.calls).toEqual([
      'multipliers 0.5 0.1',
      'mergeTones default ALERT_A,PTT',
      'setModel default',
      'setupMicrophone',
      'ensureFXChain',
      'volume 70',
      'toneVolume 20',
    ]);
    expect(page.dispatchState.tones).toEqual([{ id: 'ALERT_A', name: 'ALERT A' }]);
    expect(page.dispatchState.micReady).toBe(true);
    expect(page.existingAudioEngine()).toBe(engine);
  });

  it('under a desktop endpoint the assets come from the dispatch server', async () => {
    const page = await freshPage();
    page.setDispatchState({ isDesktopApp: true, desktopEndpoint: 'http://10.0.0.5:30120/' });
    const engine = (await page.port.ensure()) as unknown as Record<string, unknown>;
    expect((engine.toneManager as { basePath: string }).basePath).toBe('http://10.0.0.5:30120/client/radios');
    expect(engine.bgAudioBasePath).toBe('http://10.0.0.5:30120/client/radios/default/sounds');
  });

  it('after a change of server the engine takes tones and sounds from the new one and reloads its tone tables', async () => {
    const page = await freshPage();
    page.setDispatchState({ isDesktopApp: true, desktopEndpoint: 'http://a.example:30120' });
    const engine = (await page.port.ensure()) as unknown as Record<string, unknown>;
    audio.calls.length = 0;
    page.setDispatchState('desktopEndpoint', 'http://b.example:30120');
    page.port.repoint();
    expect((engine.toneManager as { basePath: string }).basePath).toBe('http://b.example:30120/client/radios');
    expect(engine.bgAudioBasePath).toBe('http://b.example:30120/client/radios/default/sounds');
    // The old server's tables (its merged tones included) go before the new server's load.
    expect(audio.calls).toEqual(['clear tone tables under http://b.example:30120/client/radios', 'setModel default']);
    expect(audio.made).toHaveLength(1);
  });

  it('a change of server before any engine exists makes none', async () => {
    const page = await freshPage();
    page.port.repoint();
    expect(audio.made).toEqual([]);
  });

  it.each([
    ['a usable microphone', true, true],
    ['none', false, false],
    ['an answer that is not true', 'yes', false],
  ])('micReady with %s', async (_name, answer, ready) => {
    const page = await freshPage();
    audio.micOk = answer;
    await page.port.ensure();
    expect(page.dispatchState.micReady).toBe(ready);
  });

  it('a failed tone fetch does not stop the creation', async () => {
    server.routes['GET /radio/dispatch/tones'] = { status: 500 };
    const page = await freshPage();
    await page.port.ensure();
    expect(audio.calls).not.toContainEqual(expect.stringMatching(/^mergeTones/));
    expect(audio.calls).toContain('ensureFXChain');
  });

  it('the engine exists for every caller from its construction on; callers before it share the creation', async () => {
    const page = await freshPage();
    audio.holdSetModel = true;
    const first = page.port.ensure();
    const second = page.port.ensure();
    await vi.waitFor(() => expect(audio.releaseSetModel).toBeDefined());
    expect(page.existingAudioEngine()).toBe(audio.made[0]);
    // While the set-up still runs, a new caller gets the engine at once.
    await expect(page.port.ensure()).resolves.toBe(audio.made[0]);
    expect(audio.calls).not.toContain('ensureFXChain');
    audio.releaseSetModel!();
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    expect(audio.made).toHaveLength(1);
  });

  it('hands over the radio-effects settings that arrived before it, once', async () => {
    const page = await freshPage();
    page.applyRadioFx({ p25Enabled: false, highpassFrequency: 400 }, 'config');
    page.applyRadioFx({ highpassFrequency: 500 }, 'update');
    expect(page.core.pendingRadioFx).toEqual({ highpassFrequency: 500 });
    await page.port.ensure();
    expect(audio.calls.filter((c) => c.startsWith('fx '))).toEqual(['fx {"highpassFrequency":500}']);
    expect(page.core.pendingRadioFx).toBeUndefined();
    page.applyRadioFx({ lowpassFrequency: 3000 }, 'update');
    expect(audio.calls.at(-1)).toBe('fx {"lowpassFrequency":3000}');
  });

  it('held settings go with the rest of the store when it is reset', async () => {
    const page = await freshPage();
    page.applyRadioFx({ highpassFrequency: 400 }, 'config');
    page.resetDispatchCore();
    await page.port.ensure();
    expect(audio.calls.filter((c) => c.startsWith('fx '))).toEqual([]);
  });

  it('a creation that fails before the engine exists is forgotten; the next call tries again', async () => {
    const page = await freshPage();
    audio.failConstruction = true;
    await expect(page.port.ensure()).rejects.toThrow('no audio here');
    expect(page.existingAudioEngine()).toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('[dispatch] Failed to create the audio engine:', expect.any(Error));
    audio.failConstruction = false;
    const engine = await page.port.ensure();
    expect(audio.made).toEqual([engine]);
  });

  it('a failure after the engine exists reaches the waiting callers; later calls get that engine', async () => {
    const page = await freshPage();
    audio.failSetModel = true;
    await expect(page.port.ensure()).rejects.toThrow('tone table broke');
    audio.failSetModel = false;
    await expect(page.port.ensure()).resolves.toBe(audio.made[0]);
    expect(audio.made).toHaveLength(1);
  });
});

describe('applyVolumes', () => {
  it.each([
    ['missing volumes count as 50', {}, ['volume 50', 'toneVolume 50']],
    ['0 stays 0', { voiceVolume: 0, sfxVolume: 0 }, ['volume 0', 'toneVolume 0']],
    ['texts count as missing', { voiceVolume: '80', sfxVolume: null }, ['volume 50', 'toneVolume 50']],
  ])('%s', async (_name, settings, expected) => {
    const page = await freshPage();
    await page.port.ensure();
    audio.calls = [];
    page.setDispatchState('settings', (s) => ({ ...s, voiceVolume: undefined, sfxVolume: undefined, ...settings }) as never);
    page.applyVolumes();
    expect(audio.calls).toEqual(expected);
  });

  it('does nothing without an engine', async () => {
    const page = await freshPage();
    expect(() => page.applyVolumes()).not.toThrow();
    expect(audio.made).toHaveLength(0);
  });
});

describe('the P25 voice path', () => {
  const fromServer = 'http://10.0.0.5:30120/radio/imbe_vocoder.wasm';
  it.each([
    ['a configuration in a browser keeps the default module address', 'config', false, '', ['patch 0']],
    ['a configuration on the desktop without an endpoint too', 'config', true, '', ['patch 0']],
    ['a configuration on the desktop with an endpoint takes the server module', 'config', true, 'http://10.0.0.5:30120', [`setImbeWasmUrl ${fromServer}`, 'patch 0']],
    ['a live update in a browser takes the server module', 'update', false, '', ['setImbeWasmUrl /radio/imbe_vocoder.wasm', 'patch 0']],
    ['a live update on the desktop takes it from the endpoint', 'update', true, 'http://10.0.0.5:30120/', [`setImbeWasmUrl ${fromServer}`, 'patch 0']],
  ] as const)('%s', async (_name, source, isDesktopApp, desktopEndpoint, expected) => {
    const page = await freshPage();
    page.setDispatchState({ isDesktopApp, desktopEndpoint });
    await page.enableP25Voice(source);
    expect(audio.calls.filter((c) => c.startsWith('setImbeWasmUrl') || c.startsWith('patch'))).toEqual(expected);
  });

  it('the engine is created for it when it does not exist', async () => {
    const page = await freshPage();
    page.applyRadioFx({ p25Enabled: true }, 'update');
    await vi.waitFor(() => expect(audio.calls).toContain('patch 0'));
    // The settings themselves were held for the creation and handed over there.
    expect(audio.calls).toContain('fx {"p25Enabled":true}');
  });
});
