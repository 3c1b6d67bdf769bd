// The stand-in server's sound assets under "/client/radios": tone tables from the radios folder
// beside this file, and WAV files synthesised by code when asked for (nothing is downloaded or
// stored): sine tones, and the background and transmission sounds made of sweeps, noise and
// bursts, plus one file that is not audio at all. Tests replace or remove any asset with
// POST /__control/sound-asset {path, status, text, contentType}; POST /__control/reset puts them back.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { wavFile } from './wav.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const radiosDir = path.join(here, 'radios');
const PREFIX = '/client/radios/';
const RATE = 48000;

/** WAV tones of the default model: path under /client/radios -> sine. */
export const synthesisedWavs = {
  'default/sounds/bonk.wav': { freq: 300, ms: 150 },
  'default/sounds/click.wav': { freq: 2500, ms: 25 },
};

/** A mono 16-bit PCM WAV file of a sine with 5 ms fades, so it starts and ends without a click. */
export function sineWav({ freq, ms, rate = RATE, amplitude = 0.5 }) {
  const frames = Math.round((rate * ms) / 1000);
  const fade = Math.round(rate * 0.005);
  const samples = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    const edge = Math.min(1, i / fade, (frames - 1 - i) / fade);
    samples[i] = amplitude * Math.max(0, edge) * Math.sin((2 * Math.PI * freq * i) / rate);
  }
  return wavFile(samples, rate);
}

/** A repeatable noise source in -1 .. 1, so every run serves the same bytes. */
export function seededNoise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2147483648 - 1;
  };
}

function fill(ms, sample) {
  const n = Math.round((RATE * ms) / 1000);
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) out[i] = sample(i, i / RATE, n);
  return out;
}

// A siren wail: one sweep up from 650 Hz to 1500 Hz and back per loop, phase-continuous.
function siren() {
  let phase = 0;
  return fill(2000, (i, t) => {
    const f = 650 + 850 * (1 - Math.abs(1 - t));
    phase += (2 * Math.PI * f) / RATE;
    return 0.4 * Math.sin(phase);
  });
}

// Rotor thumps: low noise pulsed 12 times a second over a 90 Hz hum.
function helicopter() {
  const noise = seededNoise(7);
  let low = 0;
  return fill(1000, (i, t) => {
    low += 0.05 * (noise() - low);
    const blade = Math.max(0, Math.sin(2 * Math.PI * 12 * t)) ** 4;
    return 0.5 * (3 * low * blade + 0.2 * Math.sin(2 * Math.PI * 90 * t));
  });
}

// A shot: a loud noise crack decaying in about 40 ms over a 60 Hz thump.
function gunshot() {
  const noise = seededNoise(11);
  return fill(350, (i, t) => 0.65 * Math.exp(-t / 0.04) * noise() + 0.3 * Math.exp(-t / 0.08) * Math.sin(2 * Math.PI * 60 * t));
}

// White noise of a level, with 3 ms edges; the transmission sounds are all broadband hiss.
function hiss(ms, amplitude, seed) {
  const noise = seededNoise(seed);
  const edge = RATE * 0.003;
  return fill(ms, (i, t, n) => amplitude * Math.min(1, i / edge, (n - 1 - i) / edge) * noise());
}

/** Background and transmission sounds of the default model, by path under /client/radios. */
export const synthesisedSounds = {
  'default/sounds/bgSiren.wav': siren,
  'default/sounds/bgHeli.wav': helicopter,
  'default/sounds/bgShot.wav': gunshot,
  'default/sounds/transStart.wav': () => hiss(120, 0.5, 21),
  'default/sounds/transMid.wav': () => hiss(1000, 0.2, 22),
  // The three end bursts differ in length, so a test can tell which one played.
  'default/sounds/transEnd.wav': () => hiss(200, 0.5, 23),
  'default/sounds/transEnd1.wav': () => hiss(280, 0.5, 24),
  'default/sounds/transEnd2.wav': () => hiss(360, 0.5, 25),
};

/** A file named like a sound that no decoder takes: a WAV header over text. */
export const BROKEN_SOUND = 'default/sounds/bgBroken.wav';
const brokenBytes = () => Buffer.concat([Buffer.from('RIFF\x10\x00\x00\x00WAVEfmt ', 'latin1'), Buffer.from('this is not audio at all')]);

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
  const sound = synthesisedSounds[relative];
  if (sound) {
    answer(req, res, 200, 'audio/wav', wavFile(sound(), RATE));
    return true;
  }
  if (relative === BROKEN_SOUND) {
    answer(req, res, 200, 'audio/wav', brokenBytes());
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
