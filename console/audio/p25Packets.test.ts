import { describe, expect, it } from 'vitest';
import { decodeBase64, encodeBase64, packFrameVectors, unpackFrameVectors } from './p25Packets';

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

describe('FrameVectorPacket bytes', () => {
  it('writes the count and the words little-endian, signed words as two bytes', () => {
    const bytes = packFrameVectors([[1, -1, 0x1234, -32768, 32767, 0, 2, 3]]);
    expect(hex(bytes)).toBe('01000000' + '0100' + 'ffff' + '3412' + '0080' + 'ff7f' + '0000' + '0200' + '0300');
  });

  it('reads what it writes, and ignores bytes after the last vector', () => {
    const vectors = [[1, -1, 0x1234, -32768, 32767, 0, 2, 3], [-2, -3, -4, -5, 6, 7, 8, 9]];
    const bytes = packFrameVectors(vectors);
    const trailing = new Uint8Array(bytes.length + 5);
    trailing.set(bytes);
    expect(unpackFrameVectors(trailing).map((v) => Array.from(v))).toEqual(vectors);
    // A view into a larger buffer is read from its own start.
    const offset = new Uint8Array(bytes.length + 3);
    offset.set(bytes, 3);
    expect(unpackFrameVectors(offset.subarray(3)).map((v) => Array.from(v))).toEqual(vectors);
  });
});

describe('base64', () => {
  it('is the standard encoding, also past the 8192-byte slices', () => {
    for (const length of [0, 1, 2, 3, 8191, 8192, 8193, 20000]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 0xff);
      const text = encodeBase64(bytes);
      expect(text, `${length} bytes`).toBe(Buffer.from(bytes).toString('base64'));
      expect(hex(decodeBase64(text)), `${length} bytes`).toBe(hex(bytes));
    }
  });

  it('refuses what is not base64 text', () => {
    expect(() => decodeBase64('%%%')).toThrow();
    expect(() => decodeBase64(42 as unknown as string)).toThrow('[P25] packet data is not text');
  });
});
