// The audio-engine port over the engine module's handle. Creating the engine on first need
// (the tone fetch, the model, the microphone check, pending effects) comes with push-to-talk.
import { applyVolumes, existingAudioEngine } from './audioEngine';
import type { AudioEngine, AudioEnginePort } from './ports';

export const audioEnginePort: AudioEnginePort = {
  existing: (): AudioEngine | undefined => existingAudioEngine(),
  ensure: async (): Promise<AudioEngine> => {
    const engine = existingAudioEngine();
    if (engine) return engine;
    throw new Error('the audio engine is not built yet');
  },
  applyVolumes,
};
