// The transmit side of the P25 path: recorder chunks, decoded, become 8 kHz frames conditioned for
// the codec (start trim, DC blocker, chunk level) and then frame vectors. The first frames of a
// stream are discarded and the last two of every chunk held back, so the codec's start-up and the
// chunk edges never reach the air; the tail (`flush`) lets the held frames out at the release.
import type { ImbeVocoderModule } from './imbeVocoder';
import { giveBackCodecInstance, takeCodecInstance } from './p25CodecInstance';
import { CODEC_RATE, SAMPLES_PER_FRAME, WORDS_PER_FRAME, encodeBase64, packFrameVectors, type FrameVector } from './p25Packets';
import { downmixToMono, resampleMono } from './p25Resample';
import { StreamResampler } from './p25StreamResampler';

const START_TRIM_SAMPLES = 56;
const DC_POLE = 0.995;
const LEVEL_FLOOR_RMS = 0.001;
const LEVEL_TARGET_RMS = 0.18;
const LEVEL_MIN_GAIN = 0.5;
const LEVEL_MAX_GAIN = 2.5;
const SILENCE_RMS = 0.004;
const COLD_START_FRAMES = 2;
const HELD_FRAMES = 2;
const FLUSH_SILENT_FRAMES = 2;

const NO_SLOTS = '[P25Encoder] imbe_vocoder.create() failed — no free slots';

function rms(samples: Float32Array): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / samples.length);
}

export class P25Encoder {
  _imbe: ImbeVocoderModule;
  _handle: number;
  _destroyed = false;
  _remainder = new Float32Array(0);
  _dcBlockX = 0;
  _dcBlockY = 0;
  _heldOutputs: FrameVector[] = [];
  _coldStartDiscard = COLD_START_FRAMES;
  _firstChunk = true;
  // The microphone's samples come as one stream, converted as one (state carried across chunks).
  private _stream: { rate: number; resampler: StreamResampler } | null = null;
  private readonly _scratch = new Int16Array(WORDS_PER_FRAME);

  constructor(imbe: ImbeVocoderModule, handle: number) {
    this._imbe = imbe;
    this._handle = handle;
  }

  static async create(): Promise<P25Encoder> {
    const { imbe, handle } = await takeCodecInstance(NO_SLOTS);
    return new P25Encoder(imbe, handle);
  }

  /** One decoded recorder chunk -> a packet of the frames now ready, or null when none is. */
  async encodeAudioBuffer(buffer: AudioBuffer): Promise<string | null> {
    if (this._destroyed) return null;
    const chunk = await resampleMono(downmixToMono(buffer), buffer.sampleRate, CODEC_RATE);
    return this._encodeAt8k(chunk);
  }

  /** The next stretch of a continuous microphone stream at `rate` -> a packet as `encodeAudioBuffer` gives. */
  encodeSamples(samples: Float32Array, rate: number): string | null {
    if (this._destroyed) return null;
    if (this._stream?.rate !== rate) this._stream = { rate, resampler: new StreamResampler(rate, CODEC_RATE) };
    return this._encodeAt8k(this._stream.resampler.process(samples));
  }

  private _encodeAt8k(chunk: Float32Array): string | null {
    if (this._destroyed) return null;
    this._ensureInstance();
    if (this._firstChunk) {
      this._firstChunk = false;
      chunk = chunk.subarray(Math.min(START_TRIM_SAMPLES, chunk.length));
    }
    this._condition(chunk);

    const all = new Float32Array(this._remainder.length + chunk.length);
    all.set(this._remainder);
    all.set(chunk, this._remainder.length);
    const frames = Math.floor(all.length / SAMPLES_PER_FRAME);
    if (frames === 0) {
      this._remainder = all;
      return null;
    }
    this._remainder = all.slice(frames * SAMPLES_PER_FRAME);

    const coded: FrameVector[] = [];
    for (let f = 0; f < frames; f++) coded.push(this._encodeFrame(all.subarray(f * SAMPLES_PER_FRAME, (f + 1) * SAMPLES_PER_FRAME)));

    const discard = Math.min(this._coldStartDiscard, frames);
    this._coldStartDiscard -= discard;
    const kept = coded.slice(discard);
    const hold = Math.min(HELD_FRAMES, frames - discard);
    const output = [...this._heldOutputs, ...kept.slice(0, kept.length - hold)];
    this._heldOutputs = kept.slice(kept.length - hold);
    return output.length === 0 ? null : encodeBase64(packFrameVectors(output));
  }

  /** The held frames as the stream's last packet, or null when nothing is held. */
  flush(): string | null {
    if (this._destroyed || this._heldOutputs.length === 0) return null;
    const silence = new Float32Array(SAMPLES_PER_FRAME);
    // The codec's state runs out on silence; what it makes of it is not sent.
    for (let f = 0; f < FLUSH_SILENT_FRAMES; f++) this._imbe.encode(this._handle, silence, this._scratch);
    const held = this._heldOutputs;
    this._heldOutputs = [];
    return encodeBase64(packFrameVectors(held));
  }

  /** Starts a new stream: trim and discard rearmed, and a fresh codec instance. */
  reset(): void {
    this._remainder = new Float32Array(0);
    this._heldOutputs = [];
    this._coldStartDiscard = COLD_START_FRAMES;
    this._firstChunk = true;
    this._dcBlockX = 0;
    this._dcBlockY = 0;
    this._stream = null;
    if (this._destroyed || this._handle < 0) return;
    this._imbe.destroy(this._handle);
    this._handle = this._imbe.create();
    if (this._handle < 0) {
      this._handle = -1;
      console.warn('[P25Encoder] imbe_vocoder.create() failed during reset — no free slots');
    }
  }

  destroy(): void {
    giveBackCodecInstance(this);
  }

  // An encoder whose reset found no free instance tries again before coding, and fails the chunk
  // (which then goes out on the recorder path) instead of sending frames of silence.
  private _ensureInstance(): void {
    if (this._handle >= 0) return;
    const handle = this._imbe.create();
    if (handle < 0) throw new Error(NO_SLOTS);
    this._handle = handle;
  }

  private _condition(chunk: Float32Array): void {
    if (chunk.length === 0) return;
    let x1 = this._dcBlockX;
    let y1 = this._dcBlockY;
    for (let i = 0; i < chunk.length; i++) {
      const x = chunk[i];
      y1 = x - x1 + DC_POLE * y1;
      x1 = x;
      chunk[i] = y1;
    }
    this._dcBlockX = x1;
    this._dcBlockY = y1;
    const level = rms(chunk);
    if (level <= LEVEL_FLOOR_RMS) return;
    const gain = Math.min(LEVEL_MAX_GAIN, Math.max(LEVEL_MIN_GAIN, LEVEL_TARGET_RMS / level));
    for (let i = 0; i < chunk.length; i++) chunk[i] *= gain;
  }

  // A silent frame goes out as zeros, which the decoder plays without running its codec; so it is
  // not coded here either, and both codecs' predictions go on from the same last voiced frame.
  private _encodeFrame(frame: Float32Array): FrameVector {
    if (rms(frame) < SILENCE_RMS) return new Int16Array(WORDS_PER_FRAME);
    return Int16Array.from(this._imbe.encode(this._handle, frame, this._scratch));
  }
}
