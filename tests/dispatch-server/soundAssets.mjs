// The stand-in server's sound assets under "/client/radios": tone tables from the radios folder
// beside this file, and WAV tones synthesised from sine data when asked for (nothing is
// downloaded or stored). Tests replace or remove any asset with POST /__control/sound-asset
// {path, status, text, contentType}; POST /__control/reset puts them back.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { wavFile } from './wav.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const radiosDir = path.join(here, 'radios');
const PREFIX = '/client/radios/';

/** WAV tones of the default model: path under /client/radios -> sine. */
export const synthesisedWavs = {
  'default/sounds/bonk.wav': { freq: 300, ms: 150 },
  'default/sounds/click.wav': { freq: 2500, ms: 25 },
};

/** A mono 16-bit PCM WAV file of a sine with 5 ms fades, so it starts and ends without a click. */
export function sineWav({ freq, ms, rate = 48000, amplitude = 0.5 }) {
  const frames = Math.round((rate * ms) / 1000);
  const fade = Math.round(rate * 0.005);
  const samples = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    const edge = Math.min(1, i / fade, (frames - 1 - i) / fade);
    samples[i] = amplitude * Math.max(0, edge) * Math.sin((2 * Math.PI * freq * i) / rate);
  }
  return wavFile(samples, rate);
}

/** Per running server: asset path -> { status, text, contentType }. */
const replaced = new WeakMap();

function answer(req, res, status, contentType, body) {
  res.writeHead(status, { 'Content-Type': contentType });
  res.end(req.method === 'HEAD' ? undefined : body);
}

function control(req, res, text, assets) {
  let body;
  try {
    body = JSON.parse(text || '{}');
  } catch {
    return answer(req, res, 400, 'application/json', JSON.stringify({ error: 'body is not JSON' }));
  }
  if (typeof body.path !== 'string' || !body.path.startsWith(PREFIX)) {
    return answer(req, res, 400, 'application/json', JSON.stringify({ error: `path must start with ${PREFIX}` }));
  }
  assets.set(body.path, {
    status: Number.isInteger(body.status) ? body.status : 200,
    text: typeof body.text === 'string' ? body.text : '',
    contentType: typeof body.contentType === 'string' ? body.contentType : 'application/json',
  });
  return answer(req, res, 200, 'application/json', JSON.stringify({ ok: true }));
}

/** Answers the request when it is a sound asset or its control; false leaves it to the server. */
export async function serveSoundAssets(req, res, url, text) {
  const server = req.socket.server;
  if (!replaced.has(server)) replaced.set(server, new Map());
  const assets = replaced.get(server);
  if (req.method === 'POST' && url.pathname === '/__control/sound-asset') {
    control(req, res, text, assets);
    return true;
  }
  if (req.method === 'POST' && url.pathname === '/__control/reset') {
    assets.clear();
    return false;
  }
  if ((req.method !== 'GET' && req.method !== 'HEAD') || !url.pathname.startsWith(PREFIX)) return false;

  const own = assets.get(url.pathname);
  if (own) {
    answer(req, res, own.status, own.contentType, own.text);
    return true;
  }
  const relative = decodeURIComponent(url.pathname.slice(PREFIX.length));
  const sine = synthesisedWavs[relative];
  if (sine) {
    answer(req, res, 200, 'audio/wav', sineWav(sine));
    return true;
  }
  const file = path.resolve(radiosDir, relative);
  if (!file.startsWith(radiosDir + path.sep)) {
    answer(req, res, 403, 'application/json', JSON.stringify({ error: 'outside the sound assets' }));
    return true;
  }
  try {
    const bytes = await readFile(file);
    answer(req, res, 200, file.endsWith('.json') ? 'application/json' : 'application/octet-stream', bytes);
  } catch {
    answer(req, res, 404, 'application/json', JSON.stringify({ error: 'not found' }));
  }
  return true;
}
