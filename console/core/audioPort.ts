// The audio-engine port of the page over the engine module's handle.
import { applyVolumes, ensureAudioEngine, existingAudioEngine, patchEngineForP25, repointAudioEngine } from './audioEngine';
import type { AudioEnginePort } from './ports';

export const audioEnginePort: AudioEnginePort = {
  existing: existingAudioEngine,
  ensure: ensureAudioEngine,
  applyVolumes,
  enableP25: patchEngineForP25,
  repoint: repointAudioEngine,
};
