// The stand-in server's "imbe" side: speech from WAV files coded by the project's own encoder into packets the console's reader accepts, a player speaking them on a channel, and the
// vocoder module served.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { io } from 'socket.io-client';
import { loadVocoder, playSpeech, readFrameVectorPacket, speechPackets, vocoderModuleFile } from './imbeVoice.mjs';
import { wavFile } from './wav.mjs';
import { startDispatchServer } from './server.mjs';

const built = existsSync(vocoderModuleFile()) ? false : `no built vocoder module at ${vocoderModuleFile()}`;

const sine = (freq, n, rate, amplitude = 0.3) => Float32Array.from({ length: n }, (_, i) => amplitude * Math.sin((2 * Math.PI * freq * i) / rate));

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
