// The core's only way into the radio audio engine. The engine's module is a chunk of its own,
// imported the first time something needs the engine; until then nothing of it is loaded.
import type { AudioManager } from '../audio/AudioManager';
import type { AudioEngine } from './ports';
import { core, dispatchState, setDispatchState } from './state';
import { fetchTones } from './toneList';
import { serverAssetUrl } from './wire/http';

const VOICE_MULTIPLIER = 0.5;
const TONE_MULTIPLIER = 0.1;

type EngineModule = typeof import('../audio');

let engine: AudioManager | undefined;
let creation: Promise<AudioEngine> | undefined;

function loadEngineModule(): Promise<EngineModule> {
  return import('../audio');
}

export function existingAudioEngine(): AudioEngine | undefined {
  return engine;
}

export function applyVolumes(): void {
  if (!engine) return;
  const { voiceVolume, sfxVolume } = dispatchState.settings;
  engine.setVolume(typeof voiceVolume === 'number' ? voiceVolume : 50);
  engine.setToneVolume(typeof sfxVolume === 'number' ? sfxVolume : 50);
}

const toneRoot = 'client/radios';
const soundRoot = 'client/radios/default/sounds';

async function createEngine(): Promise<AudioEngine> {
  const audio = await loadEngineModule();
  const manager = new audio.AudioManager(new audio.ToneManager(serverAssetUrl(toneRoot)));
  // From here on every caller gets this engine, also while the rest of the set-up runs.
  engine = manager;
  manager.setVolumeMultipliers(VOICE_MULTIPLIER, TONE_MULTIPLIER);
  manager.bgAudioBasePath = serverAssetUrl(soundRoot);
  await fetchTones();
  await manager.setModel('default');
  // Permission and devices only: the stream opens at the first transmission.
  setDispatchState('micReady', (await manager.setupMicrophone()) === true);
  manager.ensureFXChain();
  if (core.pendingRadioFx) {
    manager.setRadioFxConfig(core.pendingRadioFx);
    core.pendingRadioFx = undefined;
  }
  applyVolumes();
  return manager;
}

/** The one engine, made on first need; callers ask again each time instead of keeping it. */
export function ensureAudioEngine(): Promise<AudioEngine> {
  if (engine) return Promise.resolve(engine);
  if (creation) return creation;
  creation = createEngine().finally(() => {
    creation = undefined;
  });
  // A failure before the engine exists is forgotten (the next call tries again); one after it
  // reaches the callers waiting now, and later calls get that engine.
  creation.catch((err: unknown) => console.error('[dispatch] Failed to create the audio engine:', err));
  return creation;
}

/**
 * A change of server: tones and sounds come from the new server from now on. The old server's
 * tables are dropped and the current model's reloaded; the new server's own tones are merged in
 * by the next tone fetch.
 */
export function repointAudioEngine(): void {
  if (!engine) return;
  const tones = engine.toneManager;
  tones.basePath = serverAssetUrl(toneRoot);
  tones.clear();
  engine.bgAudioBasePath = serverAssetUrl(soundRoot);
  engine.setModel(engine.getModel()).catch((err: unknown) => console.warn('[dispatch] Tone tables not reloaded:', err instanceof Error ? err.message : err));
}

/** The P25 voice path on the engine; the vocoder module's address first, when one is given. */
export async function patchEngineForP25(target: AudioEngine, vocoderUrl?: string): Promise<void> {
  const audio = await loadEngineModule();
  if (vocoderUrl !== undefined) audio.setImbeWasmUrl(vocoderUrl);
  audio.patchAudioManagerForP25(target as AudioManager);
}
