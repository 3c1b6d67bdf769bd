// WAV files of the stand-in server: written as mono 16-bit PCM, read (16-bit PCM or 32-bit float,
// any channel count, mixed to mono) with a clear reason for what cannot be read.

/** A mono 16-bit PCM WAV file of samples from -1 to 1. */
export function wavFile(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++) {
    data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, samples[i])) * 32767), 2 * i);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/** A WAV file's sound mixed to mono: { rate, samples } with samples from -1 to 1. */
export function readWav(bytes) {
  const b = Buffer.from(bytes);
  if (b.length < 12 || b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error('not a RIFF/WAVE file');
  }
  let format;
  let data;
  for (let at = 12; at + 8 <= b.length; ) {
    const id = b.toString('ascii', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    const body = b.subarray(at + 8, Math.min(b.length, at + 8 + size));
    if (id === 'fmt ' && body.length >= 16) {
      let tag = body.readUInt16LE(0);
      if (tag === 0xfffe && body.length >= 26) tag = body.readUInt16LE(24); // extensible: the sub-format
      format = { tag, channels: body.readUInt16LE(2), rate: body.readUInt32LE(4), bits: body.readUInt16LE(14) };
    } else if (id === 'data') {
      data = body;
    }
    at += 8 + size + (size & 1);
  }
  if (!format) throw new Error('WAV file without a format chunk');
  if (!data) throw new Error('WAV file without a data chunk');
  const pcm16 = format.tag === 1 && format.bits === 16;
  const float32 = format.tag === 3 && format.bits === 32;
  if (!pcm16 && !float32) throw new Error(`unsupported WAV encoding (format ${format.tag}, ${format.bits} bits); 16-bit PCM or 32-bit float only`);
  if (format.channels < 1 || format.rate < 1000 || format.rate > 384000) throw new Error('implausible WAV channel count or sample rate');
  const width = format.bits / 8;
  const frames = Math.floor(data.length / (width * format.channels));
  const samples = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    let sum = 0;
    for (let c = 0; c < format.channels; c++) {
      const at = (i * format.channels + c) * width;
      sum += pcm16 ? data.readInt16LE(at) / 32768 : data.readFloatLE(at);
    }
    samples[i] = sum / format.channels;
  }
  return { rate: format.rate, samples };
}
