// The P25 voice path, added to an engine by `patchAudioManagerForP25`: six engine members are
// wrapped and one is added. The wrappers read `p25Enabled` on every call, so the server can switch
// the path on and off at any time. Every transmit failure sends that chunk on the recorder path;
// every receive failure drops the packet.
import type { RecordingState, VoicePayload } from './microphone';
import type { RadioFxConfig } from './radioFx';
import type { SignalNodes } from './signalDegradation';
import type { VoiceBuffer } from './voicePlayback';
import { P25DecoderPool } from './p25Decoder';
import { P25Encoder } from './p25Encoder';
import { MicTap, prepareMicTap } from './p25MicTap';

const DRAIN_MS = 500;
// The recorder hands over its last chunk after it has been stopped; the tail waits this long for it.
const FINAL_CHUNK_WAIT_MS = 1000;
// A speaker's codec instance is given back after this long without a packet (16 instances in all).
const IDLE_DECODER_RELEASE_MS = 5000;

/** What the P25 path reads, keeps and wraps of an audio engine. */
export interface P25Engine {
  radioFxConfig: RadioFxConfig;
  recording: RecordingState;
  /** The processed microphone's stages; the tap listens at the one that feeds the recorder. */
  _micSignalNodes: SignalNodes | null;
  audioBuffers: Map<string, VoiceBuffer>;
  _p25DecoderPool: P25DecoderPool | null;
  _p25Encoder: P25Encoder | null;
  _p25FlushPacket: VoicePayload | null;
  _p25TailPending: Promise<void> | null;
  getAndClearP25FlushPacket?: () => VoicePayload | null;
  getAudioContext(): AudioContext;
  getToneAudioContext(): AudioContext;
  resumeAudioContext(): Promise<void>;
  isUserBlocked(key: string): boolean;
  queueDecodedVoiceBuffer(key: string, buffer: AudioBuffer): void;
  startRecording(onChunk: (chunk: Blob) => void): boolean;
  processRecordingChunk(chunk: Blob): Promise<VoicePayload | null>;
  stopRecording(): void;
  playAudio(key: string, source: string, third?: unknown, loop?: boolean): void;
  stopAudio(key: string): void;
  stopAllAudio(): void;
}

type Own = Pick<P25Engine, 'startRecording' | 'processRecordingChunk' | 'stopRecording' | 'playAudio' | 'stopAudio' | 'stopAllAudio'>;

const settled = () => undefined;

function p25On(engine: P25Engine): boolean {
  try {
    return Boolean(engine.radioFxConfig && engine.radioFxConfig.p25Enabled);
  } catch {
    return false;
  }
}

/** Resolves once a stopped recorder has delivered its final chunk (or after a while, if it never says so). */
function finalChunkDelivered(recorder: MediaRecorder | null): Promise<void> {
  if (!recorder || recorder.state !== 'recording') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FINAL_CHUNK_WAIT_MS);
    recorder.addEventListener(
      'stop',
      () => {
        clearTimeout(timer);
        resolve();
      },
      { once: true },
    );
  });
}

class P25Path {
  private readonly engine: P25Engine;
  private readonly own: Own;
  // Chunks are converted one after the other, in recording order, and the tail after them.
  private transmitQueue: Promise<unknown> = Promise.resolve();
  // The packets of one speaker are decoded and queued in the order they arrived.
  private readonly receiveQueues = new Map<string, Promise<void>>();
  private readonly idleTimers = new Map<string, ReturnType<typeof setTimeout>>();
  // The microphone tap of the transmission being recorded, and the tap each chunk was recorded beside.
  private currentTap: MicTap | null = null;
  private readonly chunkTaps = new WeakMap<Blob, MicTap>();

  constructor(engine: P25Engine, own: Own) {
    this.engine = engine;
    this.own = own;
    this.prepareTap();
  }

  private prepareTap(): void {
    try {
      prepareMicTap(this.engine.getToneAudioContext());
    } catch (err) {
      console.warn('[P25] Microphone tap unavailable, chunks are decoded instead:', err);
    }
  }

  private enqueueTransmit<T>(job: () => Promise<T>): Promise<T> {
    const run = this.transmitQueue.then(job);
    this.transmitQueue = run.then(settled, settled);
    return run;
  }

  // ---- Transmit ----

  // With the path on, the processed microphone is tapped beside the recorder: each chunk the
  // recorder hands over then stands for the samples captured until then, which are coded instead
  // of the chunk's decoded file. The recorder still paces the packets and is the fallback.
  startRecording(onChunk: (chunk: Blob) => void): boolean {
    const engine = this.engine;
    const source = p25On(engine) && !engine.recording.isRecording ? engine._micSignalNodes?.volume : null;
    const tap = source ? MicTap.start(source) : null;
    const started = this.own.startRecording(
      tap
        ? (chunk) => {
            this.chunkTaps.set(chunk, tap);
            onChunk(chunk);
          }
        : onChunk,
    );
    if (tap && started && engine.recording.isRecording) this.currentTap = tap;
    else void tap?.stop();
    this.prepareTap();
    return started;
  }

  processRecordingChunk(blob: Blob): Promise<VoicePayload | null> {
    const on = p25On(this.engine);
    const tap = blob ? this.chunkTaps.get(blob) : undefined;
    return this.enqueueTransmit(async () => {
      if (on) return this.convertChunk(blob, tap);
      // The samples stand for this chunk, which goes out as it is.
      if (tap) await tap.settled().then(() => tap.take());
      return this.own.processRecordingChunk(blob);
    });
  }

  private async convertChunk(blob: Blob, tap: MicTap | undefined): Promise<VoicePayload | null> {
    const engine = this.engine;
    if (!engine._p25Encoder) {
      try {
        engine._p25Encoder = await P25Encoder.create();
        console.debug('[P25] Encoder created');
      } catch (err) {
        console.error('[P25] Failed to create encoder, falling back to Opus:', err);
        tap?.take();
        return this.own.processRecordingChunk(blob);
      }
    }
    const encoder = engine._p25Encoder;
    if (tap) {
      // A stopped tap first hands over what it rendered before the stop.
      await tap.settled();
      const samples = tap.take();
      try {
        const text = encoder.encodeSamples(samples, tap.rate);
        return text === null ? null : { data: text, encoding: 'imbe' };
      } catch (err) {
        console.warn('[P25] encodeAudioBuffer failed, falling back to Opus:', err);
        return this.own.processRecordingChunk(blob);
      }
    }
    let bytes: ArrayBuffer;
    try {
      bytes = await blob.arrayBuffer();
    } catch (err) {
      console.warn('[P25] Failed to read Blob, falling back to Opus:', err);
      return this.own.processRecordingChunk(blob);
    }
    let audio: AudioBuffer;
    try {
      audio = await engine.getAudioContext().decodeAudioData(bytes);
    } catch (err) {
      console.warn('[P25] decodeAudioData failed, falling back to Opus:', err);
      return this.own.processRecordingChunk(blob);
    }
    let text: string | null;
    try {
      text = await encoder.encodeAudioBuffer(audio);
    } catch (err) {
      console.warn('[P25] encodeAudioBuffer failed, falling back to Opus:', err);
      return this.own.processRecordingChunk(blob);
    }
    return text === null ? null : { data: text, encoding: 'imbe' };
  }

  // The tail is taken after the recorder's final chunk has been converted, so that chunk belongs to
  // the transmission it was spoken in, the tail is its last packet and the next one starts fresh.
  stopRecording(): void {
    const engine = this.engine;
    const on = p25On(engine);
    const finalChunk = finalChunkDelivered(engine.recording?.mediaRecorder ?? null);
    const earlierTail = engine._p25TailPending ?? Promise.resolve();
    const tapEnded = this.currentTap?.stop() ?? Promise.resolve();
    this.currentTap = null;
    this.own.stopRecording();
    const tail = Promise.all([earlierTail, finalChunk, tapEnded])
      .then(() => this.enqueueTransmit(async () => this.takeTail(on)))
      .catch((err: unknown) => console.error('[P25] Failed to take the transmission tail:', err));
    engine._p25TailPending = tail;
    void tail.then(() => {
      if (engine._p25TailPending === tail) engine._p25TailPending = null;
    });
  }

  private takeTail(on: boolean): void {
    const encoder = this.engine._p25Encoder;
    if (!encoder) return;
    if (on) {
      const text = encoder.flush();
      if (text !== null) this.engine._p25FlushPacket = { data: text, encoding: 'imbe' };
    }
    // Also with the path switched off: what the encoder still holds belongs to this transmission.
    encoder.reset();
  }

  getAndClearP25FlushPacket(): VoicePayload | null {
    const packet = this.engine._p25FlushPacket;
    this.engine._p25FlushPacket = null;
    return packet ?? null;
  }

  // ---- Receive ----

  playAudio(key: string, data: string, third?: unknown, loop = false): void {
    if (third === 'imbe') {
      this.receivePacket(key, data);
      return;
    }
    const buffer = this.engine.audioBuffers.get(key);
    // A speaker's IMBE voice is not mixed with other voice on the same key.
    if (buffer?._imbeOwned && (buffer.isPlaying || buffer.chunks.length > 0)) return;
    this.own.playAudio(key, data, third, loop);
  }

  private receivePacket(key: string, data: string): void {
    const engine = this.engine;
    void engine.resumeAudioContext();
    if (engine.isUserBlocked(key)) return;
    const buffer = engine.audioBuffers.get(key);
    if (buffer?._draining) return;
    if (buffer?._drainTimeout) {
      clearTimeout(buffer._drainTimeout);
      buffer._drainTimeout = null;
    }
    const previous = this.receiveQueues.get(key) ?? Promise.resolve();
    const job = previous.then(() => this.decodeAndQueue(key, data));
    this.receiveQueues.set(key, job);
    void job.then(() => {
      if (this.receiveQueues.get(key) === job) this.receiveQueues.delete(key);
    });
  }

  private async decodeAndQueue(key: string, data: string): Promise<void> {
    try {
      // A packet for a speaker whose voice has played out starts a new stream.
      const continuesStream = this.engine.audioBuffers.get(key)?.isPlaying === true;
      const decoded = await this.pool().decode(key, data, continuesStream);
      this.armIdleRelease(key);
      // A key blocked while its packet was being decoded stays silent.
      if (decoded && !this.engine.isUserBlocked(key)) this.engine.queueDecodedVoiceBuffer(key, decoded);
    } catch (err) {
      console.error('[P25] IMBE decode error:', err);
    }
  }

  /** The pool on the current playback context; a pool of an older context gives all its decoders back. */
  private pool(): P25DecoderPool {
    const engine = this.engine;
    const context = engine.getAudioContext();
    let pool = engine._p25DecoderPool;
    if (pool && pool.audioContext !== context) {
      pool.destroyAll();
      pool = null;
    }
    if (!pool) {
      pool = new P25DecoderPool(context);
      engine._p25DecoderPool = pool;
    }
    return pool;
  }

  // The core never stops a speaker's audio, so without this every speaker heard once would keep a
  // codec instance for the page's life and the 16th would never be heard.
  private armIdleRelease(key: string): void {
    this.cancelIdleRelease(key);
    const release = () => {
      const buffer = this.engine.audioBuffers.get(key);
      if (buffer?.isPlaying || this.receiveQueues.has(key)) {
        this.idleTimers.set(key, setTimeout(release, IDLE_DECODER_RELEASE_MS));
        return;
      }
      this.idleTimers.delete(key);
      this.engine._p25DecoderPool?.release(key);
    };
    this.idleTimers.set(key, setTimeout(release, IDLE_DECODER_RELEASE_MS));
  }

  private cancelIdleRelease(key: string): void {
    const timer = this.idleTimers.get(key);
    if (timer) clearTimeout(timer);
    this.idleTimers.delete(key);
  }

  // ---- Stop ----

  stopAudio(key: string): void {
    const engine = this.engine;
    const on = p25On(engine);
    if (on && engine._p25DecoderPool) {
      engine._p25DecoderPool.release(key);
      this.cancelIdleRelease(key);
    }
    const buffer = engine.audioBuffers.get(key);
    if (on && buffer?._imbeOwned && buffer.isPlaying) {
      // The voice plays on for a moment, so a stop does not cut the last words.
      buffer._draining = true;
      if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
      buffer._drainTimeout = setTimeout(() => {
        buffer._drainTimeout = null;
        if (!buffer._draining) return;
        buffer._draining = false;
        this.own.stopAudio(key);
      }, DRAIN_MS);
      return;
    }
    if (buffer) {
      buffer._imbeOwned = false;
      buffer._draining = false;
      if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
      buffer._drainTimeout = null;
    }
    this.own.stopAudio(key);
  }

  stopAllAudio(): void {
    const engine = this.engine;
    engine._p25DecoderPool?.destroyAll();
    engine._p25DecoderPool = null;
    engine._p25Encoder?.destroy();
    engine._p25Encoder = null;
    for (const timer of this.idleTimers.values()) clearTimeout(timer);
    this.idleTimers.clear();
    for (const buffer of engine.audioBuffers.values()) {
      buffer._imbeOwned = false;
      buffer._draining = false;
      if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
      buffer._drainTimeout = null;
    }
    this.own.stopAllAudio();
  }
}

/** Adds the P25 voice path to an engine; an engine that already carries it is left as it is. */
export function patchAudioManagerForP25(engine: P25Engine): void {
  if (!engine || typeof engine.getAndClearP25FlushPacket === 'function') return;
  const own: Own = {
    startRecording: engine.startRecording.bind(engine),
    processRecordingChunk: engine.processRecordingChunk.bind(engine),
    stopRecording: engine.stopRecording.bind(engine),
    playAudio: engine.playAudio.bind(engine),
    stopAudio: engine.stopAudio.bind(engine),
    stopAllAudio: engine.stopAllAudio.bind(engine),
  };
  const path = new P25Path(engine, own);
  engine.startRecording = (onChunk) => path.startRecording(onChunk);
  engine.processRecordingChunk = (blob) => path.processRecordingChunk(blob);
  engine.stopRecording = () => path.stopRecording();
  engine.playAudio = (key, data, third, loop) => path.playAudio(key, data, third, loop);
  engine.stopAudio = (key) => path.stopAudio(key);
  engine.stopAllAudio = () => path.stopAllAudio();
  engine.getAndClearP25FlushPacket = () => path.getAndClearP25FlushPacket();
  console.debug('[P25] AudioManager patched');
}
