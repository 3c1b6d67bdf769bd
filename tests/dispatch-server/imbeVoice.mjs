// The stand-in server's "imbe" side: the vocoder module under "/radio/imbe_vocoder.wasm", a
// player's speech turned from a WAV file into P25 voice packets by the project's own encoder (the
// vocoder module, run here in Node), and a player who speaks those packets on a channel at the
// pace of real speech. The realtime side relays consoles' "imbe" voice like any other voice; it
// calls `imbeControl` for the control operations and `playSpeech` to speak.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { builtModuleFile, importBuiltLoader } from '../../console/audio/vocoder/builtLoader.mjs';
import { readWav } from './wav.mjs';


const CODEC_RATE = 8000;
const SAMPLES_PER_FRAME = 160;
const WORDS_PER_FRAME = 8;
const MAX_FRAMES = 500;
// The console's bridge codes a sample of 1.0 as 0.4 of the codec's full scale and its receiver
// multiplies by 2.5; a player's radio speaks at the same scale.
const ENCODE_SCALE = 32767 * 0.4;
const SILENCE_RMS = 0.004;
export const FRAMES_PER_PACKET = 15;
export const PACKET_INTERVAL_MS = 300;

/** The built vocoder module: VP_BUILD_DIR's, or the copy in the page folder the server serves. */
export function vocoderModuleFile(staticDir) {
  if (staticDir) return path.join(staticDir, 'imbe_vocoder.wasm');
  return builtModuleFile();
}

/** Answers GET /radio/imbe_vocoder.wasm with the module; true when the request was that. */
export async function serveVocoderModule(req, res, url, staticDir) {
  if (url.pathname !== '/radio/imbe_vocoder.wasm' || (req.method !== 'GET' && req.method !== 'HEAD')) return false;
  let bytes;
  try {
    bytes = await readFile(vocoderModuleFile(staticDir));
  } catch {
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ error: 'the vocoder module is not built' }));
    return true;
  }
  res.writeHead(200, { 'Content-Type': 'application/wasm', 'Content-Length': bytes.length });
  res.end(req.method === 'HEAD' ? undefined : bytes);
  return true;
}

let vocoderLoad = null;

/** The vocoder module, loaded once through the loader the console carries. */
export function loadVocoder(wasmFile = vocoderModuleFile()) {
  vocoderLoad ??= (async () => {
    const factory = await importBuiltLoader();
    return factory({ wasmBinary: await readFile(wasmFile), printErr: (line) => console.error(line) });
  })().catch((err) => {
    vocoderLoad = null;
    throw err;
  });
  return vocoderLoad;
}

/** Windowed-sinc conversion to 8 kHz, with the cut just under the codec band's top. */
export function resampleTo8k(samples, rate) {
  if (rate === CODEC_RATE) return Float32Array.from(samples);
  const ratio = rate / CODEC_RATE;
  const cutoff = Math.min(1, 1 / ratio) * 0.475; // of the input rate
  const half = Math.ceil(16 * Math.max(1, ratio));
  const out = new Float32Array(Math.floor(samples.length / ratio));
  for (let n = 0; n < out.length; n++) {
    const centre = n * ratio;
    const first = Math.max(0, Math.ceil(centre - half));
    const last = Math.min(samples.length - 1, Math.floor(centre + half));
    let sum = 0;
    for (let k = first; k <= last; k++) {
      const t = k - centre;
      const sinc = t === 0 ? 2 * cutoff : Math.sin(2 * Math.PI * cutoff * t) / (Math.PI * t);
      const hann = 0.5 + 0.5 * Math.cos((Math.PI * t) / half);
      sum += samples[k] * sinc * hann;
    }
    out[n] = sum;
  }
  return out;
}

export function packFrameVectors(vectors) {
  const b = Buffer.alloc(4 + 16 * vectors.length);
  b.writeUInt32LE(vectors.length, 0);
  vectors.forEach((v, k) => {
    for (let w = 0; w < WORDS_PER_FRAME; w++) b.writeInt16LE(v[w], 4 + 16 * k + 2 * w);
  });
  return b.toString('base64');
}

/** A packet's frame vectors; refuses what the console's reader refuses, with its texts. */
export function readFrameVectorPacket(text) {
  const b = Buffer.from(String(text), 'base64');
  if (b.length < 4) throw new Error('[P25] packed buffer too small');
  const n = b.readUInt32LE(0);
  if (n > MAX_FRAMES) throw new Error(`[P25] implausible frame count: ${n}`);
  if (b.length < 4 + 16 * n) throw new Error(`[P25] buffer too small: need ${4 + 16 * n}, got ${b.length}`);
  const vectors = [];
  for (let k = 0; k < n; k++) {
    const v = new Int16Array(WORDS_PER_FRAME);
    for (let w = 0; w < WORDS_PER_FRAME; w++) v[w] = b.readInt16LE(4 + 16 * k + 2 * w);
    vectors.push(v);
  }
  return vectors;
}

/**
 * A WAV file's speech as P25 voice packets of `framesPerPacket` frames (300 ms by default), coded
 * on one fresh codec instance; silent frames go out as the all-zero vector.
 */
export async function speechPackets(wavBytes, { framesPerPacket = FRAMES_PER_PACKET, wasmFile } = {}) {
  if (!Number.isInteger(framesPerPacket) || framesPerPacket < 1 || framesPerPacket > MAX_FRAMES) {
    throw new Error(`framesPerPacket must be an integer from 1 to ${MAX_FRAMES}`);
  }
  const { rate, samples } = readWav(wavBytes);
  const speech = resampleTo8k(samples, rate);
  const m = await loadVocoder(wasmFile);
  const handle = m._imbe_create();
  if (handle < 0) throw new Error('the vocoder has no free instance');
  const pcm = m._malloc(2 * SAMPLES_PER_FRAME);
  const fv = m._malloc(2 * WORDS_PER_FRAME);
  try {
    const vectors = [];
    for (let at = 0; at + SAMPLES_PER_FRAME <= speech.length; at += SAMPLES_PER_FRAME) {
      let energy = 0;
      for (let i = 0; i < SAMPLES_PER_FRAME; i++) {
        const s = speech[at + i];
        energy += s * s;
        m.HEAP16[(pcm >> 1) + i] = Math.trunc(Math.max(-32768, Math.min(32767, s * ENCODE_SCALE)));
      }
      m._imbe_encode(handle, pcm, fv);
      const silent = Math.sqrt(energy / SAMPLES_PER_FRAME) < SILENCE_RMS;
      vectors.push(silent ? new Int16Array(WORDS_PER_FRAME) : m.HEAP16.slice(fv >> 1, (fv >> 1) + WORDS_PER_FRAME));
    }
    const packets = [];
    for (let k = 0; k < vectors.length; k += framesPerPacket) packets.push(packFrameVectors(vectors.slice(k, k + framesPerPacket)));
    return packets;
  } finally {
    m._free(pcm);
    m._free(fv);
    m._imbe_destroy(handle);
  }
}

/**
 * A player speaking: `emit` gets ('voice', {data, encoding: "imbe", serverId, frequency}) for each
 * packet, one every `intervalMs`, the first at once. `stop()` ends it early; `done` settles with
 * the number of packets sent.
 */
export function playSpeech(emit, { serverId, frequency, packets, intervalMs = PACKET_INTERVAL_MS }) {
  let sent = 0;
  let timer = null;
  let finish;
  const done = new Promise((resolve) => {
    finish = resolve;
  });
  const next = () => {
    if (sent >= packets.length) return finish(sent);
    emit('voice', { data: packets[sent], encoding: 'imbe', serverId, frequency });
    sent += 1;
    timer = setTimeout(next, intervalMs);
  };
  next();
  return {
    done,
    stop() {
      clearTimeout(timer);
      finish(sent);
    },
  };
}

/**
 * Control operations of the "imbe" side, in the server's control-table form (route ->
 * (req, body) -> [status, answer] or a promise of it):
 * - POST /__control/imbe-speech {serverId, frequency, wav: base64 WAV file bytes, intervalMs?,
 *   talking?}: the player speaks the WAV file as "imbe" voice on the channel, framed by
 *   talkingState true and false unless talking is false; answers at once with the packet count.
 * - POST /__control/imbe-speech-stop: ends every speech still being spoken.
 */
export function imbeControl({ emit, frequencyKey, wasmFile }) {
  const speaking = new Set();
  const refuse = (error) => [400, { error }];
  return {
    'POST /__control/imbe-speech': async (req, body) => {
      if (!Number.isInteger(body.serverId) || body.serverId <= 0) return refuse('serverId (a positive integer) is required');
      if (body.frequency === undefined || body.frequency === null) return refuse('frequency is required');
      if (typeof body.wav !== 'string' || body.wav === '') return refuse('wav (the base64 bytes of a WAV file) is required');
      const intervalMs = body.intervalMs ?? PACKET_INTERVAL_MS;
      if (typeof intervalMs !== 'number' || !(intervalMs >= 0)) return refuse('intervalMs must be a number of at least 0');
      let packets;
      try {
        packets = await speechPackets(Buffer.from(body.wav, 'base64'), { wasmFile });
      } catch (err) {
        return refuse(`wav: ${err.message}`);
      }
      const frequency = frequencyKey(body.frequency);
      const talking = body.talking !== false;
      const talk = (state) => talking && emit('talkingState', { serverId: body.serverId, frequency, state });
      talk(true);
      const speech = playSpeech(emit, { serverId: body.serverId, frequency, packets, intervalMs });
      speaking.add(speech);
      void speech.done.then(() => {
        speaking.delete(speech);
        talk(false);
      });
      return [200, { ok: true, packets: packets.length }];
    },
    'POST /__control/imbe-speech-stop': () => {
      for (const speech of speaking) speech.stop();
      return [200, { ok: true }];
    },
  };
}
