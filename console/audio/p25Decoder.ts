// The receive side of the P25 path: one decoder (one codec instance, one voice stream) per speaker
// key, in a pool on the playback context. A decoder turns a packet into a mono audio buffer at the
// context's rate; silence vectors become zeros without running the codec.
import type { ImbeVocoderModule } from './imbeVocoder';
import { giveBackCodecInstance, takeCodecInstance } from './p25CodecInstance';
import { CODEC_RATE, SAMPLES_PER_FRAME, decodeBase64, isSilenceVector, unpackFrameVectors, type FrameVector } from './p25Packets';
import { StreamResampler } from './p25StreamResampler';

/** The bridge decodes at 1 / 32767 of the 0.4 scale it encodes at; this undoes the 0.4. */
const RECEIVE_GAIN = 2.5;
const POOL_WARN_AT = 15;
const MODULE_INSTANCES = 16;

export class P25Decoder {
  _imbe: ImbeVocoderModule;
  _handle: number;
  _destroyed = false;
  audioContext: BaseAudioContext;
  private readonly _scratch = new Float32Array(SAMPLES_PER_FRAME);
  // Packets that play back to back are one stream to the rate change too, so they join without an
  // edge; each packet comes out whole, so a talker's last words play with their own packet.
  private _resampler: { rate: number; stream: StreamResampler } | null = null;

  constructor(imbe: ImbeVocoderModule, handle: number, audioContext: BaseAudioContext) {
    this._imbe = imbe;
    this._handle = handle;
    this.audioContext = audioContext;
  }

  static async create(audioContext: BaseAudioContext): Promise<P25Decoder> {
    const { imbe, handle } = await takeCodecInstance('[P25Decoder] imbe_vocoder.create() failed — no free slots');
    return new P25Decoder(imbe, handle, audioContext);
  }

  /** `continuesStream` false: the packet follows a pause, so nothing of the packets before it reaches into it. */
  async decodePacket(text: string, sampleRate: number, continuesStream = true): Promise<AudioBuffer | null> {
    if (this._destroyed) return null;
    let vectors: FrameVector[];
    try {
      vectors = unpackFrameVectors(decodeBase64(text));
    } catch (err) {
      console.warn('[P25Decoder] failed to unpack frame vectors:', err instanceof Error ? err.message : String(err));
      return null;
    }
    if (vectors.length === 0) return null;
    const samples = new Float32Array(SAMPLES_PER_FRAME * vectors.length);
    vectors.forEach((vector, k) => {
      if (isSilenceVector(vector)) return;
      const decoded = this._imbe.decode(this._handle, vector, this._scratch);
      for (let i = 0; i < SAMPLES_PER_FRAME; i++) {
        samples[SAMPLES_PER_FRAME * k + i] = Math.max(-1, Math.min(1, decoded[i] * RECEIVE_GAIN));
      }
    });
    if (this._resampler?.rate !== sampleRate || !continuesStream) {
      this._resampler = { rate: sampleRate, stream: new StreamResampler(CODEC_RATE, sampleRate, { flushTail: true }) };
    }
    const resampled = this._resampler.stream.process(samples);
    const buffer = this.audioContext.createBuffer(1, resampled.length, sampleRate);
    buffer.getChannelData(0).set(resampled);
    return buffer;
  }

  /** A decoder keeps nothing between packets that a reset would clear. */
  reset(): void {}

  destroy(): void {
    giveBackCodecInstance(this);
  }
}

export class P25DecoderPool {
  _decoders = new Map<string, P25Decoder>();
  audioContext: BaseAudioContext;
  // Bumped by destroyAll, so a decoder still being created for the old set is not kept.
  private _generation = 0;

  constructor(audioContext: BaseAudioContext) {
    this.audioContext = audioContext;
  }

  get size(): number {
    return this._decoders.size;
  }

  async decode(key: string, text: string, continuesStream = true): Promise<AudioBuffer | null> {
    let decoder = this._decoders.get(key);
    if (!decoder) {
      if (this.size >= POOL_WARN_AT) console.warn('[P25DecoderPool] Pool near capacity (' + this.size + '/' + MODULE_INSTANCES + ')');
      const generation = this._generation;
      let created: P25Decoder;
      try {
        created = await P25Decoder.create(this.audioContext);
      } catch (err) {
        console.error('[P25DecoderPool] Failed to create decoder for user ' + key + ':', err);
        return null;
      }
      if (generation !== this._generation) {
        created.destroy();
        return null;
      }
      const existing = this._decoders.get(key);
      if (existing) {
        created.destroy();
        decoder = existing;
      } else {
        this._decoders.set(key, created);
        decoder = created;
      }
    }
    return decoder.decodePacket(text, this.audioContext.sampleRate, continuesStream);
  }

  release(key: string, destroy = true): void {
    const decoder = this._decoders.get(key);
    if (!decoder) return;
    if (!destroy) {
      decoder.reset();
      return;
    }
    decoder.destroy();
    this._decoders.delete(key);
  }

  destroyAll(): void {
    this._generation += 1;
    for (const decoder of this._decoders.values()) {
      try {
        decoder.destroy();
      } catch {
        // Keep giving the others back.
      }
    }
    this._decoders.clear();
  }
}
