// The radio audio engine module, loaded by the console core the first time it needs the engine.
export { AudioManager } from './AudioManager';
export { ToneManager } from './toneTables';
export { patchAudioManagerForP25 } from './p25';
export { setImbeWasmUrl } from './imbeVocoder';
