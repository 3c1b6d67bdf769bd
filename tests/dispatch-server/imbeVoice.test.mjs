// The stand-in server's "imbe" side: WAV files read or refused, speech coded by the project's own
// encoder into packets the console's reader accepts, a player speaking them on a channel, and the
// vocoder module served.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { io } from 'socket.io-client';
import { loadVocoder, playSpeech, readFrameVectorPacket, readWav, speechPackets, vocoderModuleFile, wavFile } from './imbeVoice.mjs';
import { startDispatchServer } from './server.mjs';

const built = existsSync(vocoderModuleFile()) ? false : `no built vocoder module at ${vocoderModuleFile()}`;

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

const sine = (freq, n, rate, amplitude = 0.3) => Float32Array.from({ length: n }, (_, i) => amplitude * Math.sin((2 * Math.PI * freq * i) / rate));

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

describe('speech as P25 voice packets', { skip: built }, () => {
  test('300 ms a packet, silence as zero vectors, and the codec really coded the sound', async () => {
    const second = sine(300, 48000, 48000).fill(0, 24000);
    const packets = await speechPackets(wavFile(second, 48000));
    const vectors = packets.map(readFrameVectorPacket);
    assert.deepEqual(vectors.map((v) => v.length), [15, 15, 15, 5]);
    const silent = vectors.flat().map((v) => v.every((x) => x === 0));
    assert.ok(silent.slice(0, 24).every((s) => !s), 'the half second of tone is sound');
    assert.ok(silent.slice(27).every((s) => s), 'the half second of nothing is silence');
    // Decoded again, the tone comes back near its level (the console decodes at 2.5 / 32767).
    const m = await loadVocoder();
    const h = m._imbe_create();
    const fv = m._malloc(16);
    const pcm = m._malloc(320);
    let energy = 0;
    for (const v of vectors.flat().slice(5, 24)) {
      m.HEAP16.set(v, fv >> 1);
      m._imbe_decode(h, fv, pcm);
      for (let i = 0; i < 160; i++) energy += ((m.HEAP16[(pcm >> 1) + i] * 2.5) / 32767) ** 2;
    }
    m._imbe_destroy(h);
    const rms = Math.sqrt(energy / (19 * 160));
    assert.ok(rms > 0.1 && rms < 0.4, `decoded tone level ${rms}`);
  });

  test('framesPerPacket outside 1 .. 500 and unreadable WAV files are refused', async () => {
    const wav = wavFile(sine(300, 8000, 8000), 8000);
    for (const framesPerPacket of [0, 501, 2.5, '15']) {
      await assert.rejects(speechPackets(wav, { framesPerPacket }), /framesPerPacket must be an integer from 1 to 500/, String(framesPerPacket));
    }
    await assert.rejects(speechPackets(Buffer.from('RIFF')), /not a RIFF\/WAVE file/);
  });

  test("the packet reader's limits are the console's", () => {
    const packet = (n, bytes = 4 + 16 * n) => {
      const b = Buffer.alloc(bytes);
      b.writeUInt32LE(n, 0);
      return b.toString('base64');
    };
    const cases = [
      { what: 'N = 0 with trailing bytes', text: packet(0, 9), frames: 0 },
      { what: 'N = 500', text: packet(500), frames: 500 },
      { what: 'N = 501', text: packet(501), error: '[P25] implausible frame count: 501' },
      { what: 'one byte short', text: packet(5, 83), error: '[P25] buffer too small: need 84, got 83' },
      { what: 'count larger than the data', text: packet(10, 36), error: '[P25] buffer too small: need 164, got 36' },
      { what: 'fewer than 4 bytes', text: 'YWJj', error: '[P25] packed buffer too small' },
    ];
    for (const c of cases) {
      if (c.error) assert.throws(() => readFrameVectorPacket(c.text), { message: c.error }, c.what);
      else assert.equal(readFrameVectorPacket(c.text).length, c.frames, c.what);
    }
  });

  test('a player speaking: one voice message a packet at the pace asked for; stop ends it', async () => {
    const sent = [];
    const speech = playSpeech((event, message) => sent.push([event, message]), { serverId: 7, frequency: '154.5', packets: ['a', 'b', 'c'], intervalMs: 1 });
    assert.equal(await speech.done, 3);
    assert.deepEqual(sent, ['a', 'b', 'c'].map((data) => ['voice', { data, encoding: 'imbe', serverId: 7, frequency: '154.5' }]));
    const long = playSpeech(() => {}, { serverId: 7, frequency: '1', packets: ['a', 'b', 'c'], intervalMs: 60_000 });
    long.stop();
    assert.equal(await long.done, 1);
  });
});

describe('the stand-in server', { skip: built }, () => {
  let server;
  before(async () => {
    server = await startDispatchServer({ scenario: 'basic', port: 0 });
  });
  after(() => server.close());
  const post = (path, body) => fetch(server.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

  test('serves the vocoder module where the console looks for it', async () => {
    const res = await fetch(`${server.url}/radio/imbe_vocoder.wasm`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'application/wasm');
    assert.ok(WebAssembly.validate(new Uint8Array(await res.arrayBuffer())));
  });

  test("a player's WAV speech reaches a connected console as imbe voice between talkingState true and false", async () => {
    const res = await post('/radio/dispatch/auth', { nacId: '141', callsign: '2L-319' });
    const { sessionId, authToken } = await res.json();
    const socket = io(server.url, { auth: { sessionId, authToken, serverId: -3 }, transports: ['websocket'], forceNew: true });
    const heard = [];
    socket.on('talkingState', (m) => heard.push(['talkingState', m]));
    socket.on('voice', (m) => heard.push(['voice', m]));
    await new Promise((resolve, reject) => socket.on('connect', resolve).on('connect_error', reject));
    try {
      const wav = wavFile(sine(300, 8000, 8000), 8000).toString('base64');
      const answer = await post('/__control/imbe-speech', { serverId: 12, frequency: 154.50001, wav, intervalMs: 5 });
      assert.deepEqual(await answer.json(), { ok: true, packets: 4 });
      const end = Date.now() + 5000;
      while (heard.length < 6 && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
      assert.deepEqual(heard.map(([event, m]) => [event, m.serverId, m.frequency, m.state ?? m.encoding]), [
        ['talkingState', 12, '154.5', true],
        ...Array.from({ length: 4 }, () => ['voice', 12, '154.5', 'imbe']),
        ['talkingState', 12, '154.5', false],
      ]);
      assert.deepEqual(heard.slice(1, 5).map(([, m]) => readFrameVectorPacket(m.data).length), [15, 15, 15, 5]);
    } finally {
      socket.close();
    }
  });

  test('bad requests are refused with the reason', async () => {
    const wav = wavFile(sine(300, 800, 8000), 8000).toString('base64');
    const cases = [
      [{ frequency: 1, wav }, 'serverId (a positive integer) is required'],
      [{ serverId: -2, frequency: 1, wav }, 'serverId (a positive integer) is required'],
      [{ serverId: 2, wav }, 'frequency is required'],
      [{ serverId: 2, frequency: 1 }, 'wav (the base64 bytes of a WAV file) is required'],
      [{ serverId: 2, frequency: 1, wav, intervalMs: -1 }, 'intervalMs must be a number of at least 0'],
      [{ serverId: 2, frequency: 1, wav: Buffer.from('garbage').toString('base64') }, 'wav: not a RIFF/WAVE file'],
    ];
    for (const [body, error] of cases) {
      const res = await post('/__control/imbe-speech', body);
      assert.equal(res.status, 400, error);
      assert.deepEqual(await res.json(), { error }, error);
    }
  });
});
