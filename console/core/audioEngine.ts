// The core's handle on the radio audio engine. The engine is created on first need by the
// push-to-talk and reception logic; until then nothing here has an engine to talk to.
import { dispatchState } from './state';

export interface AudioEngineControls {
  setVolume(level: number): void;
  setToneVolume(level: number): void;
  setRadioFxConfig(fx: Record<string, unknown>): void;
}

let engine: AudioEngineControls | undefined;

export function existingAudioEngine(): AudioEngineControls | undefined {
  return engine;
}

/** Registered by the engine's creation. */
export function registerAudioEngine(created: AudioEngineControls | undefined): void {
  engine = created;
}

export function applyVolumes(): void {
  if (!engine) return;
  const { voiceVolume, sfxVolume } = dispatchState.settings;
  engine.setVolume(typeof voiceVolume === 'number' ? voiceVolume : 50);
  engine.setToneVolume(typeof sfxVolume === 'number' ? sfxVolume : 50);
}
