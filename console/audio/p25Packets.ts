// The P25 voice packet: an unsigned 32-bit little-endian frame count N, then N frame vectors of
// eight signed 16-bit little-endian words (4 + 16N bytes), carried as standard base64 text.
import { base64ToArrayBuffer } from './base64';

export const CODEC_RATE = 8000;
export const SAMPLES_PER_FRAME = 160;
export const WORDS_PER_FRAME = 8;
export const MAX_FRAMES_PER_PACKET = 500;

const BYTES_PER_FRAME = 2 * WORDS_PER_FRAME;
const HEADER_BYTES = 4;
const CHARACTER_SLICE = 8192;

/** Eight words of one 20 ms frame; all zero means silence. */
export type FrameVector = Int16Array;

export function isSilenceVector(vector: ArrayLike<number>): boolean {
  for (let i = 0; i < WORDS_PER_FRAME; i++) if (vector[i] !== 0) return false;
  return true;
}

/** Standard base64 decoding; text that is not base64 fails. */
export function decodeBase64(text: string): Uint8Array {
  if (typeof text !== 'string') throw new Error('[P25] packet data is not text');
  return new Uint8Array(base64ToArrayBuffer(text));
}

export function encodeBase64(bytes: Uint8Array): string {
  // Spreading a whole packet into one call would overflow the argument stack.
  let text = '';
  for (let i = 0; i < bytes.length; i += CHARACTER_SLICE) {
    text += String.fromCharCode(...bytes.subarray(i, i + CHARACTER_SLICE));
  }
  return btoa(text);
}

export function packFrameVectors(vectors: ArrayLike<number>[]): Uint8Array {
  const bytes = new Uint8Array(HEADER_BYTES + BYTES_PER_FRAME * vectors.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, vectors.length, true);
  vectors.forEach((vector, k) => {
    for (let w = 0; w < WORDS_PER_FRAME; w++) view.setInt16(HEADER_BYTES + BYTES_PER_FRAME * k + 2 * w, vector[w] ?? 0, true);
  });
  return bytes;
}

/** The packet's vectors; bytes after the N-th vector are ignored, anything shorter is refused. */
export function unpackFrameVectors(bytes: Uint8Array): FrameVector[] {
  if (bytes.length < HEADER_BYTES) throw new Error('[P25] packed buffer too small');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getUint32(0, true);
  if (count > MAX_FRAMES_PER_PACKET) throw new Error('[P25] implausible frame count: ' + count);
  const need = HEADER_BYTES + BYTES_PER_FRAME * count;
  if (bytes.length < need) throw new Error('[P25] buffer too small: need ' + need + ', got ' + bytes.length);
  const vectors: FrameVector[] = [];
  for (let k = 0; k < count; k++) {
    const vector = new Int16Array(WORDS_PER_FRAME);
    for (let w = 0; w < WORDS_PER_FRAME; w++) vector[w] = view.getInt16(HEADER_BYTES + BYTES_PER_FRAME * k + 2 * w, true);
    vectors.push(vector);
  }
  return vectors;
}
