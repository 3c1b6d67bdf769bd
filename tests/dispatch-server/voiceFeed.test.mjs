// Voice for tests: speech-like WAV files, their cutting into whole WAV chunks, the relay of a
// console's voice payload and the feed of a player's voice over the realtime link.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { io } from 'socket.io-client';
import { startDispatchServer } from './server.mjs';
import { wavFile } from './wav.mjs';
import { DEFAULT_VOICE_DIR, readPcmWav, relayVoice, speechLikeSamples, speechWav, startVoiceFeed, voiceChunksFromWav } from './voiceFeed.mjs';

const rms = (x, from = 0, to = x.length) => {
  let sum = 0;
  for (let i = from; i < to; i++) sum += x[i] * x[i];
  return Math.sqrt(sum / Math.max(1, to - from));
};

function wavWith({ code = 1, channels = 1, rate = 8000, bits = 16, frames = 100, dataFirst = false, noData = false }) {
  const fmt = Buffer.alloc(24);
  fmt.write('fmt ', 0, 'ascii');
  fmt.writeUInt32LE(16, 4);
  fmt.writeUInt16LE(code, 8);
  fmt.writeUInt16LE(channels, 10);
  fmt.writeUInt32LE(rate, 12);
  fmt.writeUInt32LE(rate * channels * (bits / 8), 16);
  fmt.writeUInt16LE(channels * (bits / 8), 20);
  fmt.writeUInt16LE(bits, 22);
  const body = Buffer.alloc(frames * channels * (bits / 8));
  for (let i = 0; i < body.length / 2; i++) body.writeInt16LE(i % 1000, i * 2);
  const data = Buffer.concat([Buffer.from('data'), Buffer.alloc(4), body]);
  data.writeUInt32LE(body.length, 4);
  const chunks = noData ? [fmt] : dataFirst ? [data, fmt] : [fmt, data];
  const riff = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WAVE'), ...chunks]);
  riff.writeUInt32LE(riff.length - 8, 4);
  return riff;
}

describe('speech-like sound', () => {
  test('has syllables and pauses, at a speaking level, and is the same on every run', () => {
    const x = speechLikeSamples(16000, 4);
    assert.equal(x.length, 64000);
    const windows = Array.from({ length: 200 }, (_, k) => rms(x, k * 320, (k + 1) * 320));
    const quiet = windows.filter((w) => w < 0.002).length;
    assert.ok(quiet > 10 && quiet < 120, `${quiet} quiet 20 ms windows of 200`);
    assert.ok(rms(x) > 0.03 && rms(x) < 0.3, `level ${rms(x)}`);
    assert.ok(Math.max(...x.map(Math.abs)) < 1);
    assert.deepEqual(speechLikeSamples(16000, 1), speechLikeSamples(16000, 1));
  });

  test('as a WAV file: 16-bit mono PCM of the asked length', () => {
    const wav = readPcmWav(speechWav({ seconds: 2, rate: 48000 }));
    assert.deepEqual([wav.code, wav.channels, wav.rate, wav.bits, wav.data.length], [1, 1, 48000, 16, 2 * 96000]);
  });
});

describe('voice chunks from a WAV file', () => {
  test('1 s cut into 300 ms whole files, the last one shorter, together the whole sound', () => {
    const wav = wavFile(speechLikeSamples(48000, 1), 48000);
    const chunks = voiceChunksFromWav(wav).map((c) => readPcmWav(Buffer.from(c, 'base64')));
    assert.deepEqual(chunks.map((c) => c.data.length / 2), [14400, 14400, 14400, 4800]);
    assert.ok(chunks.every((c) => c.rate === 48000 && c.channels === 1));
    assert.deepEqual(Buffer.concat(chunks.map((c) => c.data)), readPcmWav(wav).data);
  });

  test('a stereo file is cut on whole frames', () => {
    const chunks = voiceChunksFromWav(wavWith({ channels: 2, rate: 1000, frames: 250 }), 100).map((c) => readPcmWav(Buffer.from(c, 'base64')));
    assert.deepEqual(chunks.map((c) => [c.channels, c.data.length]), [[2, 400], [2, 400], [2, 200]]);
  });

  for (const { name, bytes, chunkMs = 300, error } of [
    { name: 'text', bytes: Buffer.from('hello, this is not a sound'), error: /not a WAV file/ },
    { name: 'float samples', bytes: wavWith({ code: 3, bits: 32 }), error: /only 16-bit PCM WAV is fed \(format 3, 32 bits\)/ },
    { name: '8-bit samples', bytes: wavWith({ bits: 8 }), error: /only 16-bit PCM/ },
    { name: 'data before its format', bytes: wavWith({ dataFirst: true }), error: /data comes before its format/ },
    { name: 'no data', bytes: wavWith({ noData: true }), error: /without a data chunk/ },
    { name: 'chunks of 5 ms', bytes: wavWith({}), chunkMs: 5, error: /chunkMs must be between 20 and 5000/ },
  ]) {
    test(`${name} is refused with its reason`, () => {
      assert.throws(() => voiceChunksFromWav(bytes, chunkMs), error);
    });
  }
});

describe('relaying a console voice payload', () => {
  test('forwards the chunk with the sender id and the encoding, opus when none is given', () => {
    assert.deepEqual(relayVoice(-7, { data: 'GkXfow==', frequency: '154.755' }), {
      ok: true,
      message: { data: 'GkXfow==', serverId: -7, frequency: '154.755', encoding: 'opus' },
    });
    assert.equal(relayVoice(3, { data: 'AQAAAA==', frequency: 1, encoding: 'imbe' }).message.encoding, 'imbe');
  });

  for (const [name, payload, error] of [
    ['nothing', undefined, /must be an object/],
    ['empty data', { data: '', frequency: '1' }, /non-empty base64/],
    ['data that is not base64', { data: 'a*b=', frequency: '1' }, /non-empty base64/],
    ['truncated base64', { data: 'GkXfo', frequency: '1' }, /non-empty base64/],
    ['an encoding that is not text', { data: 'GkXfow==', frequency: '1', encoding: 5 }, /encoding must be text/],
    ['no frequency', { data: 'GkXfow==' }, /frequency is missing/],
  ]) {
    test(`${name} is not forwarded`, () => {
      const result = relayVoice(1, payload);
      assert.equal(result.ok, false);
      assert.match(result.error, error);
    });
  }
});

describe('feeding a player voice', () => {
  let server;
  let socket;
  const received = [];
  const voiceFile = path.join(DEFAULT_VOICE_DIR, 'voice-feed-test.wav');

  before(async () => {
    mkdirSync(DEFAULT_VOICE_DIR, { recursive: true });
    writeFileSync(voiceFile, wavFile(speechLikeSamples(8000, 0.5), 8000));
    server = await startDispatchServer({ scenario: 'basic', port: 0 });
    const answer = await fetch(`${server.url}/radio/dispatch/auth`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ nacId: '141', callsign: '2L-319' }),
    });
    const { sessionId, authToken } = await answer.json();
    socket = io(server.url, { auth: { sessionId, authToken, serverId: -1 }, transports: ['websocket'] });
    socket.on('voice', (m) => received.push(m));
    await new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('connect_error', reject);
    });
  });

  after(async () => {
    socket?.close();
    await server?.close();
    rmSync(voiceFile, { force: true });
  });

  const control = async (method, name, body) => {
    const res = await fetch(`${server.url}/__control/${name}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, body: await res.json() };
  };

  test('sends the chunks in order, one every interval, as voice messages of the player', async () => {
    const sent = [];
    const feed = startVoiceFeed({ chunks: ['AA==', 'AQ==', 'Ag=='], serverId: 5, frequency: '1', intervalMs: 20, send: (m) => sent.push(m) });
    assert.equal(await feed.done, 3);
    assert.deepEqual(sent.map((m) => m.data), ['AA==', 'AQ==', 'Ag==']);
    assert.deepEqual(sent[0], { data: 'AA==', serverId: 5, frequency: '1', encoding: 'opus' });
  });

  test('the server hands out the chunks of synthesised speech or of a file in its voice folder', async () => {
    const speech = await control('GET', 'voice-chunks?seconds=1&chunkMs=250');
    assert.deepEqual([speech.status, speech.body.chunks.length, speech.body.chunkMs], [200, 4, 250]);
    const file = await control('GET', 'voice-chunks?file=voice-feed-test.wav');
    assert.deepEqual([file.status, file.body.chunks.length], [200, 2]);
    for (const [query, error] of [
      ['file=../server.mjs', /inside the voice folder/],
      ['file=missing.wav', /ENOENT/],
      ['seconds=0', /seconds must be above 0/],
      ['seconds=500', /at most 120/],
    ]) {
      const refused = await control('GET', `voice-chunks?${query}`);
      assert.equal(refused.status, 400, query);
      assert.match(refused.body.error, error);
    }
  });

  test('a fed player talks over the realtime link until the file ends; a stop or reset ends it early', async () => {
    received.length = 0;
    const started = await control('POST', 'voice-feed', { serverId: 12, frequency: '154.755', file: 'voice-feed-test.wav', chunkMs: 100 });
    assert.deepEqual([started.status, started.body.chunks], [200, 5]);
    while (received.length < 5) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(received.map((m) => [m.serverId, m.frequency, m.encoding]), Array(5).fill([12, '154.755', 'opus']));
    assert.equal(readPcmWav(Buffer.from(received[4].data, 'base64')).data.length, 2 * 800);

    received.length = 0;
    const long = await control('POST', 'voice-feed', { serverId: 13, frequency: '1', seconds: 60 });
    assert.deepEqual((await control('POST', 'voice-feed-stop', { id: long.body.id })).body, { stopped: [long.body.id] });
    await control('POST', 'voice-feed', { serverId: 14, frequency: '1', seconds: 60 });
    await control('POST', 'reset', {});
    const count = received.length;
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(received.length, count);
    assert.ok(count <= 3, `${count} chunks went out before the stops`);
  });

  test('a feed without a player is refused', async () => {
    const refused = await control('POST', 'voice-feed', { frequency: '1' });
    assert.equal(refused.status, 400);
    assert.match(refused.body.error, /serverId \(integer\) and frequency are required/);
  });
});
