// Received voice reaches the engine in the order it arrived. While a P25 patch the core has
// started is still loading, an "imbe" packet waits for it (the unpatched engine cannot decode
// one), and every message after a waiting one waits behind it.
import { withEngine } from './engineCalls';
import { core } from './state';

export function handOverVoice(key: string, data: string, encoding: unknown): void {
  const play = () => withEngine('Voice playback', (engine) => engine.playAudio(key, data, encoding));
  const patch = encoding === 'imbe' ? core.p25Patch : undefined;
  if (core.heldVoice === undefined && patch === undefined) {
    void play();
    return;
  }
  // A failed patch settles too: the packet then goes on and fails in the engine as it would have.
  const generation = core.generation;
  const held = Promise.all([core.heldVoice, patch]).then(() => (generation === core.generation ? play() : undefined));
  core.heldVoice = held;
  void held.finally(() => {
    if (core.heldVoice === held) core.heldVoice = undefined;
  });
}
