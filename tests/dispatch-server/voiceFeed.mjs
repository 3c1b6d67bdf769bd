// Voice for tests: a player's voice fed from a WAV file (or synthesised speech) as recorder-sized
// chunks, each a whole WAV file that decodes on its own, and the relay of one console's `voice`
// payload to the others. The realtime side of the stand-in passes each `voice` a console sends
// through `relayVoice`; `serveVoiceFeed` runs `startVoiceFeed` for a fed player on its control
// routes:
//   GET  /__control/voice-chunks?seconds=2&chunkMs=300 (or &file=NAME.wav) -> { chunks, chunkMs }
//   POST /__control/voice-feed { serverId, frequency, seconds | file, chunkMs, encoding } -> { id, chunks }
//   POST /__control/voice-feed-stop { id }  (without an id: every feed)
// A file is a 16-bit PCM WAV under the folder given to `serveVoiceFeed` (tests/output by default).
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pcm16WavFile, wavFile } from './wav.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const DEFAULT_VOICE_DIR = path.resolve(here, '../output');
export const CHUNK_MS = 300;
const MAX_SECONDS = 120;

/**
 * Speech-like sound: syllables of a voiced buzz on a wandering pitch shaped by three formants,
 * some hissed like fricatives, with pauses between words. Self-contained, so a page can run it
 * from its source text.
 */
export function speechLikeSamples(rate, seconds, seed = 20240601) {
  let state = seed >>> 0;
  const random = () => ((state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 4294967296);
  const out = new Float32Array(Math.round(rate * seconds));
  const vowels = [
    [730, 1090, 2440],
    [270, 2290, 3010],
    [570, 840, 2410],
    [440, 1020, 2240],
    [300, 870, 2240],
  ];
  let phase = 0;
  let at = 0;
  while (at < out.length) {
    const length = Math.round(rate * (0.1 + 0.18 * random()));
    const voiced = random() < 0.75;
    const formants = vowels[Math.floor(random() * vowels.length)];
    const pitch = 95 + 110 * random();
    for (let i = 0; i < length && at + i < out.length; i++) {
      const t = i / rate;
      const envelope = Math.sin((Math.PI * i) / length) ** 2;
      let v = 0;
      if (voiced) {
        const f0 = pitch * (1 + 0.08 * Math.sin(2 * Math.PI * 4 * t));
        phase += (2 * Math.PI * f0) / rate;
        for (let h = 1; h * f0 < 3800; h++) {
          let weight = 0;
          for (const f of formants) weight += 1 / (1 + ((h * f0 - f) / 90) ** 2);
          v += (weight / Math.sqrt(h)) * Math.sin(h * phase);
        }
        v *= 0.09;
      } else {
        v = 0.12 * (2 * random() - 1);
      }
      out[at + i] = v * envelope;
    }
    at += length;
    if (random() < 0.35) at += Math.round(rate * (0.06 + 0.25 * random()));
  }
  return out;
}

/** A WAV file of speech-like sound, for a fake microphone or a fed player. */
export function speechWav({ seconds = 4, rate = 48000 } = {}) {
  return wavFile(speechLikeSamples(rate, seconds), rate);
}

/** The format and samples of a 16-bit PCM WAV file; anything else is refused with its reason. */
export function readPcmWav(bytes) {
  if (bytes.length < 12 || bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error('not a WAV file (no RIFF/WAVE header)');
  }
  let format;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ' && size >= 16 && body + 16 <= bytes.length) {
      format = { code: bytes.readUInt16LE(body), channels: bytes.readUInt16LE(body + 2), rate: bytes.readUInt32LE(body + 4), bits: bytes.readUInt16LE(body + 14) };
    } else if (id === 'data') {
      if (!format) throw new Error('WAV data comes before its format');
      if (format.code !== 1 || format.bits !== 16 || format.channels < 1) {
        throw new Error(`only 16-bit PCM WAV is fed (format ${format.code}, ${format.bits} bits)`);
      }
      return { ...format, data: bytes.subarray(body, Math.min(bytes.length, body + size)) };
    }
    at = body + size + (size % 2);
  }
  throw new Error('WAV file without a data chunk');
}

/** Cuts a WAV file into whole WAV files of `chunkMs` each (the last one shorter), base64. */
export function voiceChunksFromWav(bytes, chunkMs = CHUNK_MS) {
  if (!(Number.isFinite(chunkMs) && chunkMs >= 20 && chunkMs <= 5000)) throw new Error('chunkMs must be between 20 and 5000');
  const format = readPcmWav(bytes);
  const frameBytes = format.channels * 2;
  const step = Math.round((format.rate * chunkMs) / 1000) * frameBytes;
  const usable = format.data.length - (format.data.length % frameBytes);
  const chunks = [];
  for (let at = 0; at < usable; at += step) {
    chunks.push(pcm16WavFile(format.data.subarray(at, Math.min(usable, at + step)), format).toString('base64'));
  }
  return chunks;
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/**
 * What the server forwards of a console's `voice` payload: the chunk with the sender's server id,
 * or the reason it is not forwarded.
 */
export function relayVoice(senderServerId, payload) {
  if (!payload || typeof payload !== 'object') return { ok: false, error: 'voice payload must be an object' };
  const { data, encoding = 'opus', frequency } = payload;
  if (typeof data !== 'string' || data === '' || data.length % 4 !== 0 || !BASE64.test(data)) {
    return { ok: false, error: 'voice data must be non-empty base64 text' };
  }
  if (typeof encoding !== 'string') return { ok: false, error: 'voice encoding must be text' };
  if (frequency === undefined || frequency === null || frequency === '') return { ok: false, error: 'voice frequency is missing' };
  return { ok: true, message: { data, serverId: senderServerId, frequency, encoding } };
}

/** Sends one chunk at once and then one every `intervalMs`, as a talking player's client does. */
export function startVoiceFeed({ chunks, serverId, frequency, encoding = 'opus', intervalMs = CHUNK_MS, send }) {
  let next = 0;
  let timer;
  let finish;
  const done = new Promise((resolve) => (finish = resolve));
  const stop = () => {
    clearTimeout(timer);
    finish(next);
  };
  const tick = () => {
    if (next >= chunks.length) return stop();
    send({ data: chunks[next], serverId, frequency, encoding });
    next += 1;
    timer = setTimeout(tick, intervalMs);
  };
  tick();
  return { stop, done };
}

async function chunksFor(query, voiceDir) {
  const chunkMs = query.chunkMs === undefined ? CHUNK_MS : Number(query.chunkMs);
  if (query.file !== undefined) {
    const file = path.resolve(voiceDir, String(query.file));
    if (!file.startsWith(voiceDir + path.sep)) throw new Error('file must lie inside the voice folder');
    return voiceChunksFromWav(await readFile(file), chunkMs);
  }
  const seconds = query.seconds === undefined ? 2 : Number(query.seconds);
  if (!(seconds > 0 && seconds <= MAX_SECONDS)) throw new Error(`seconds must be above 0 and at most ${MAX_SECONDS}`);
  return voiceChunksFromWav(speechWav({ seconds }), chunkMs);
}

/** Per running server: its running feeds by id. */
const feedsOf = new WeakMap();
let lastFeedId = 0;

function reply(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

const ROUTES = new Set(['GET /__control/voice-chunks', 'POST /__control/voice-feed', 'POST /__control/voice-feed-stop']);

/** Answers the voice control routes; false leaves the request to the server. */
export async function serveVoiceFeed(req, res, url, text, emit, { voiceDir = DEFAULT_VOICE_DIR } = {}) {
  const server = req.socket.server;
  if (!feedsOf.has(server)) feedsOf.set(server, new Map());
  const feeds = feedsOf.get(server);
  const route = `${req.method} ${url.pathname}`;
  if (route === 'POST /__control/reset') {
    for (const feed of feeds.values()) feed.stop();
    feeds.clear();
    return false;
  }
  if (!ROUTES.has(route)) return false;
  let body;
  try {
    body = req.method === 'GET' ? Object.fromEntries(url.searchParams) : JSON.parse(text || '{}');
  } catch {
    reply(res, 400, { error: 'body is not JSON' });
    return true;
  }
  try {
    if (route === 'POST /__control/voice-feed-stop') {
      const ids = body.id === undefined ? [...feeds.keys()] : [String(body.id)];
      const stopped = ids.filter((id) => feeds.has(id));
      for (const id of stopped) feeds.get(id).stop();
      reply(res, 200, { stopped });
      return true;
    }
    const chunkMs = body.chunkMs === undefined ? CHUNK_MS : Number(body.chunkMs);
    const chunks = await chunksFor(body, path.resolve(voiceDir));
    if (route === 'GET /__control/voice-chunks') {
      reply(res, 200, { chunks, chunkMs });
      return true;
    }
    if (!Number.isInteger(body.serverId) || body.frequency === undefined) throw new Error('serverId (integer) and frequency are required');
    const id = String(++lastFeedId);
    const feed = startVoiceFeed({
      chunks,
      serverId: body.serverId,
      frequency: body.frequency,
      encoding: body.encoding,
      intervalMs: chunkMs,
      send: (message) => emit('voice', message),
    });
    feeds.set(id, feed);
    feed.done.then(() => feeds.delete(id));
    reply(res, 200, { id, chunks: chunks.length });
  } catch (err) {
    reply(res, 400, { error: String(err?.message ?? err) });
  }
  return true;
}
