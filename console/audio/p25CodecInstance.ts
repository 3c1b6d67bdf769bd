// A codec instance of the vocoder module (16 in all) as the P25 encoder and decoders hold one.
import { loadImbeVocoder, type ImbeVocoderModule } from './imbeVocoder';

export interface CodecInstanceHolder {
  _imbe: ImbeVocoderModule;
  _handle: number;
  _destroyed: boolean;
}

/** Loads the module (once per page) and takes a free instance; none free fails with `noSlots`. */
export async function takeCodecInstance(noSlots: string): Promise<{ imbe: ImbeVocoderModule; handle: number }> {
  const imbe = await loadImbeVocoder();
  const handle = imbe.create();
  if (handle < 0) throw new Error(noSlots);
  return { imbe, handle };
}

/** Gives the holder's instance back, once; the holder is destroyed from then on. */
export function giveBackCodecInstance(holder: CodecInstanceHolder): void {
  if (holder._destroyed) return;
  holder._destroyed = true;
  try {
    if (holder._handle >= 0) holder._imbe.destroy(holder._handle);
  } catch {
    // The instance is given up either way.
  }
  holder._handle = -1;
}
