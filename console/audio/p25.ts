// The P25 voice path is added to an engine by this function. Until the vocoder path is wired in,
// an engine keeps the recorder path whatever the server's configuration says; the vocoder module
// is loaded all the same, so a P25 server shows at once whether the module can be used here.
import type { AudioManager } from './AudioManager';
import { loadImbeVocoder } from './imbeVocoder';

const patched = new WeakSet<object>();

export function patchAudioManagerForP25(engine: AudioManager): void {
  if (!engine || patched.has(engine)) return;
  patched.add(engine);
  console.info('[P25] P25 voice path not available in this build; voice stays on the recorder path');
  loadImbeVocoder().catch((err: unknown) => console.warn('[P25] Vocoder module failed to load:', err));
}
