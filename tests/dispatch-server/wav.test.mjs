// WAV files of the stand-in server: what is read, and what is refused with its reason.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { readWav, wavFile } from './wav.mjs';

function wavHeader({ tag = 1, channels = 1, rate = 8000, bits = 16, dataBytes, fmtBytes = 16, extensibleTag }) {
  const fmt = Buffer.alloc(fmtBytes);
  fmt.writeUInt16LE(tag, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE((rate * channels * bits) / 8, 8);
  fmt.writeUInt16LE((channels * bits) / 8, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensibleTag !== undefined) fmt.writeUInt16LE(extensibleTag, 24);
  const chunk = (id, body) => Buffer.concat([Buffer.from(id, 'ascii'), Buffer.from(Uint32Array.of(body.length).buffer), body]);
  const parts = [chunk('fmt ', fmt), ...(dataBytes ? [chunk('data', dataBytes)] : [])];
  const body = Buffer.concat([Buffer.from('WAVE', 'ascii'), ...parts]);
  return Buffer.concat([Buffer.from('RIFF', 'ascii'), Buffer.from(Uint32Array.of(body.length).buffer), body]);
}

describe('WAV files', () => {
  test('what is read: mono and stereo 16-bit PCM, 32-bit float, the extensible form', () => {
    const int16 = (values) => Buffer.from(Int16Array.from(values).buffer);
    const cases = [
      { what: 'mono 16-bit', wav: wavHeader({ dataBytes: int16([16384, -16384]) }), rate: 8000, samples: [0.5, -0.5] },
      { what: 'stereo 16-bit, averaged', wav: wavHeader({ channels: 2, rate: 48000, dataBytes: int16([16384, 0, -8192, -8192]) }), rate: 48000, samples: [0.25, -0.25] },
      { what: '32-bit float', wav: wavHeader({ tag: 3, bits: 32, dataBytes: Buffer.from(Float32Array.of(0.75, -1).buffer) }), rate: 8000, samples: [0.75, -1] },
      { what: 'extensible, 16-bit PCM inside', wav: wavHeader({ tag: 0xfffe, fmtBytes: 40, extensibleTag: 1, dataBytes: int16([8192]) }), rate: 8000, samples: [0.25] },
      { what: 'our own writer', wav: wavFile([0.5, -0.5, 2], 16000), rate: 16000, samples: [16384 / 32768, -16383 / 32768, 32767 / 32768] },
    ];
    for (const c of cases) {
      const { rate, samples } = readWav(c.wav);
      assert.equal(rate, c.rate, c.what);
      assert.deepEqual(Array.from(samples), c.samples, c.what);
    }
  });

  test('what is refused, with the reason', () => {
    const cases = [
      { what: 'no RIFF header', wav: Buffer.from('not a wave file at all'), error: /not a RIFF\/WAVE file/ },
      { what: 'no format chunk', wav: Buffer.concat([Buffer.from('RIFF\x04\x00\x00\x00WAVE', 'latin1')]), error: /without a format chunk/ },
      { what: 'no data chunk', wav: wavHeader({}), error: /without a data chunk/ },
      { what: '24-bit PCM', wav: wavHeader({ bits: 24, dataBytes: Buffer.alloc(6) }), error: /unsupported WAV encoding \(format 1, 24 bits\)/ },
      { what: 'A-law', wav: wavHeader({ tag: 6, bits: 8, dataBytes: Buffer.alloc(4) }), error: /unsupported WAV encoding \(format 6, 8 bits\)/ },
      { what: 'no channels', wav: wavHeader({ channels: 0, dataBytes: Buffer.alloc(4) }), error: /implausible WAV channel count or sample rate/ },
    ];
    for (const c of cases) assert.throws(() => readWav(c.wav), c.error, c.what);
  });
});
