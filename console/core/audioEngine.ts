// The core's only way into the radio audio engine. The engine's module is a chunk of its own,
// imported the first time something needs the engine; until then nothing of it is loaded.
import type { AudioManager } from '../audio/AudioManager';
import { dispatchState } from './state';

export type AudioEngine = AudioManager;

export interface AudioEngineControls {
  setVolume(level: number): void;
  setToneVolume(level: number): void;
  setRadioFxConfig(fx: Record<string, unknown>): void;
}

const VOICE_MULTIPLIER = 0.5;
const TONE_MULTIPLIER = 0.1;

let engine: AudioEngineControls | undefined;
let created: AudioEngine | undefined;
let creation: Promise<AudioEngine> | undefined;
let pendingRadioFx: Record<string, unknown> | undefined;

export function existingAudioEngine(): AudioEngineControls | undefined {
  return engine;
}

/** Registered by the engine's creation. */
export function registerAudioEngine(registered: AudioEngineControls | undefined): void {
  engine = registered;
}

export function applyVolumes(): void {
  if (!engine) return;
  const { voiceVolume, sfxVolume } = dispatchState.settings;
  engine.setVolume(typeof voiceVolume === 'number' ? voiceVolume : 50);
  engine.setToneVolume(typeof sfxVolume === 'number' ? sfxVolume : 50);
}

/** Where the dispatch server keeps an asset; relative to the page until the desktop endpoint is known here. */
export function serverAssetUrl(path: string): string {
  return '/' + path;
}

/** Hands radio-effects settings to the engine, or holds them until the engine is made. */
export function applyRadioFxConfig(fx: Record<string, unknown>): void {
  if (engine) engine.setRadioFxConfig(fx);
  else pendingRadioFx = fx;
}

async function createEngine(): Promise<AudioEngine> {
  const audio = await import('../audio');
  const manager = new audio.AudioManager(new audio.ToneManager(serverAssetUrl('client/radios')));
  // From here on every caller gets this engine, also while the rest of the set-up runs.
  created = manager;
  registerAudioEngine(manager);
  manager.setVolumeMultipliers(VOICE_MULTIPLIER, TONE_MULTIPLIER);
  manager.bgAudioBasePath = serverAssetUrl('client/radios/default/sounds');
  await manager.setModel('default');
  manager.ensureFXChain();
  if (pendingRadioFx) {
    manager.setRadioFxConfig(pendingRadioFx);
    pendingRadioFx = undefined;
  }
  applyVolumes();
  return manager;
}

/** The one engine, made on first need; callers ask again each time instead of keeping it. */
export function ensureAudioEngine(): Promise<AudioEngine> {
  if (created && !creation) return Promise.resolve(created);
  if (creation) return creation;
  creation = createEngine().then(
    (manager) => {
      creation = undefined;
      return manager;
    },
    (err: unknown) => {
      creation = undefined;
      // A failure once the engine exists still reaches these callers; later calls get that engine.
      console.error('[dispatch] Failed to create the audio engine:', err);
      throw err;
    },
  );
  return creation;
}
