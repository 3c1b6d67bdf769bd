// The stand-in server's sound assets: the commented tone table, synthesised WAV tones, background
// and transmission sounds, a broken sound file, and the control that replaces an asset for a test.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDispatchServer } from './server.mjs';

let server;
before(async () => {
  server = await startDispatchServer({ scenario: 'basic', port: 0 });
});
after(() => server.close());

const get = (path) => fetch(server.url + path);
const control = (name, body) =>
  fetch(`${server.url}/__control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

describe('sound assets', () => {
  test('the default tone table is served as written, comments included', async () => {
    const answer = await get('/client/radios/default/tones.json');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('content-type'), 'application/json');
    const text = await answer.text();
    assert.match(text, /^\/\/ /);
    assert.match(text, /\/\* Push-to-talk chirps/);
    assert.throws(() => JSON.parse(text));
  });

  test('a WAV tone is a 16-bit mono PCM sine of the listed length', async () => {
    const bytes = Buffer.from(await (await get('/client/radios/default/sounds/bonk.wav')).arrayBuffer());
    assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
    assert.equal(bytes.toString('ascii', 8, 12), 'WAVE');
    assert.deepEqual([bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24), bytes.readUInt16LE(34)], [1, 1, 48000, 16]);
    assert.equal(bytes.readUInt32LE(40), 0.15 * 48000 * 2);
    assert.equal(bytes.readUInt32LE(4), bytes.length - 8);
    const samples = Array.from({ length: 7200 }, (_, i) => bytes.readInt16LE(44 + 2 * i));
    assert.equal(samples[0], 0);
    assert.ok(Math.max(...samples) > 16000 && Math.max(...samples) <= 16384);
  });

  // Sample values of a served WAV file, as numbers in -1 .. 1.
  const samplesOf = async (path) => {
    const bytes = Buffer.from(await (await get(path)).arrayBuffer());
    assert.equal(bytes.toString('ascii', 0, 4), 'RIFF', path);
    assert.deepEqual([bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24)], [1, 1, 48000], path);
    return Array.from({ length: bytes.readUInt32LE(40) / 2 }, (_, i) => bytes.readInt16LE(44 + 2 * i) / 32767);
  };
  const peak = (x) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  // How often the signal crosses zero per second: a sweep crosses at twice its frequency, hiss far more.
  const crossingsPerSecond = (x) => (x.slice(1).filter((v, i) => Math.sign(v) !== Math.sign(x[i])).length * 48000) / x.length;

  test('the background and transmission sounds are synthesised WAV files of their kind and length', async () => {
    const sounds = [
      ['bgSiren.wav', 2000, (x) => crossingsPerSecond(x) > 1300 && crossingsPerSecond(x) < 3000],
      ['bgHeli.wav', 1000, (x) => crossingsPerSecond(x) < 2000],
      ['bgShot.wav', 350, (x) => peak(x.slice(0, 2400)) > 0.5 && peak(x.slice(-2400)) < 0.05],
      ['transStart.wav', 120, (x) => crossingsPerSecond(x) > 10000],
      ['transMid.wav', 1000, (x) => crossingsPerSecond(x) > 10000 && peak(x) <= 0.2],
      ['transEnd.wav', 200, (x) => crossingsPerSecond(x) > 10000],
      ['transEnd1.wav', 280, (x) => crossingsPerSecond(x) > 10000],
      ['transEnd2.wav', 360, (x) => crossingsPerSecond(x) > 10000],
    ];
    for (const [file, ms, looksRight] of sounds) {
      const path = `/client/radios/default/sounds/${file}`;
      const x = await samplesOf(path);
      assert.equal(x.length, (48 * ms), file);
      assert.ok(peak(x) > 0.1 && peak(x) < 1, `${file} peak ${peak(x)}`);
      assert.ok(looksRight(x), file);
      assert.deepEqual(await samplesOf(path), x, `${file} is the same every time`);
    }
  });

  test('the broken sound answers like a WAV file but holds no audio', async () => {
    const answer = await get('/client/radios/default/sounds/bgBroken.wav');
    assert.deepEqual([answer.status, answer.headers.get('content-type')], [200, 'audio/wav']);
    const bytes = Buffer.from(await answer.arrayBuffer());
    assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
    assert.equal(bytes.indexOf('data'), -1);
  });

  for (const [path, status] of [
    ['/client/radios/default/sounds/nothing.wav', 404],
    ['/client/radios/other/tones.json', 404],
    ['/client/radios/%2e%2e%2fserver.mjs', 403],
    ['/client/radios/default%2f..%2f..%2fsoundAssets.mjs', 403],
  ]) {
    test(`${path} answers ${status}`, async () => {
      assert.equal((await get(path)).status, status);
    });
  }

  test('a test can replace an asset, and a reset puts it back', async () => {
    assert.equal((await control('sound-asset', { path: '/client/radios/default/tones.json', text: 'not json' })).status, 200);
    assert.equal(await (await get('/client/radios/default/tones.json')).text(), 'not json');
    await control('sound-asset', { path: '/client/radios/default/sounds/bonk.wav', status: 404 });
    assert.equal((await get('/client/radios/default/sounds/bonk.wav')).status, 404);
    assert.equal((await control('sound-asset', { path: '/radio/dispatch/config', text: '{}' })).status, 400);
    await control('reset', {});
    assert.match(await (await get('/client/radios/default/tones.json')).text(), /^\/\/ /);
    assert.equal((await get('/client/radios/default/sounds/bonk.wav')).status, 200);
  });
});
