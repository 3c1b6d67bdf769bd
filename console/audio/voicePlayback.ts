// Received voice: one queue per speaker key. Each recorder chunk is decoded on its own, the first
// one waits a short jitter delay, and a playback run plays the queue back to back through the
// speaker's gain node into the radio effects chain. `playAudio` also plays sound files through the
// playback library. The unit owns the queues (a `VoiceBuffer` per key) and the sound-file players.
import { resumeIfSuspended } from './audioContexts';
import { playbackLibrary, type SoundObject } from './howlerAdapter';
import { errorText } from './errorText';
import { fadeAndStop } from './soundFades';
import { createRfChain, type RfChain } from './p25RfChain';

export interface VoiceBuffer {
  chunks: AudioBuffer[];
  isPlaying: boolean;
  gainNode: GainNode | null;
  _imbeOwned: boolean;
  _rfChain: RfChain | null;
  _lastChunkTime: number;
  _draining: boolean;
  _drainTimeout: ReturnType<typeof setTimeout> | null;
}

export interface PlayerEntry {
  sound: SoundObject;
  key: string;
}

export const IMBE_BUFFER_DELAY_MS = 40;
const DRAIN_WAIT_MS = 60;
const IMBE_DRAIN_WAIT_MS = 120;
const CHUNK_FADE_IN_S = 0.015;
const GIVE_WAY_S = 0.005;
// The rendering thread takes a start up only at the next block it renders, which on a busy machine
// lies past a start given for the clock's "now" (it renders some 12 ms at a time): a run's first
// chunk starts this far ahead, so it plays where it was put and the chunk after it joins it exactly.
const RUN_START_AHEAD_S = 0.025;
const STOP_RAMP_S = 0.03;
const SOUND_FILE_VOICE_SHARE = 0.25;
/** A recorder chunk is about 1.5 kB; far beyond that it is not a chunk of this system. */
export const MAX_VOICE_CHUNK_CHARS = 1_000_000;
const SOUND_FILE_PREFIXES = ['data:', 'http', '/', './', 'radios/', 'audio/'];

// ---- Sound files ----

/**
 * Received voice is told from a sound file by the third argument: the core passes a voice message's
 * encoding there (a text), a sound file takes a volume. A speaker key without a volume is voice
 * too, so voice data that happens to begin like a path is never fetched as a URL.
 */
export function isSoundFileSource(key: string, source: string, third: unknown): boolean {
  if (typeof third === 'string') return false;
  if (key.startsWith('voice_') && typeof third !== 'number') return false;
  return SOUND_FILE_PREFIXES.some((prefix) => source.startsWith(prefix));
}

// Only the latest run of a queue takes chunks from it. A queue that starts anew (after a stop, a
// drain or a health-check reset) is claimed at once, so an older run still waiting or playing gives
// way instead of taking the new chunks too. A run that is playing leaves `schedule` on its claim,
// so a chunk that arrives meanwhile is put on the audio clock at once.
interface QueueClaim {
  schedule?: () => void;
}
const queueOwners = new WeakMap<VoiceBuffer, QueueClaim>();
// The chunks started on a queue's gain node and not yet ended, so a newer run can cut an older
// run's chunks short.
const scheduledChunks = new WeakMap<VoiceBuffer, Set<AudioBufferSourceNode>>();

function claimQueue(buffer: VoiceBuffer): QueueClaim {
  const owner: QueueClaim = {};
  queueOwners.set(buffer, owner);
  return owner;
}

function scheduledOf(buffer: VoiceBuffer): Set<AudioBufferSourceNode> {
  let set = scheduledChunks.get(buffer);
  if (!set) scheduledChunks.set(buffer, (set = new Set()));
  return set;
}

function dropChunk(key: string, why: string): void {
  console.warn('[audio] Dropping voice chunk for ' + key + ': ' + why);
}

function rampToSilence(gain: GainNode): void {
  try {
    const t = gain.context.currentTime;
    gain.gain.cancelScheduledValues(t);
    gain.gain.setValueAtTime(gain.gain.value, t);
    gain.gain.linearRampToValueAtTime(0, t + STOP_RAMP_S);
  } catch {
    // A gain on a closed context has nothing left to silence.
  }
}

/** What voice playback needs of the engine it plays for. */
export interface VoiceHost {
  isBlocked(key: string): boolean;
  /** The 2D multiplier: 0 while 2D audio is muted, when no voice plays. */
  mute2DMultiplier(): number;
  /** The voice level. */
  masterVolume(): number;
  /** The radio effects chain's input, or null before it exists. */
  fxInput(): GainNode | null;
  /** The sound gain node (tone level) transmission noise plays into, or null before it exists. */
  soundGain(): GainNode | null;
  // The engine's members, so that a wrapper of one (the P25 path's, a test's) is used.
  ensureFXChain(): void;
  getAudioContext(): AudioContext;
  base64ToArrayBuffer(text: string): ArrayBuffer;
  queueVoiceChunk(key: string, text: string): Promise<void>;
  playBufferedAudio(key: string): void;
  stopAudio(key: string): void;
}

export class VoicePlayback {
  readonly players = new Map<string, PlayerEntry>();
  readonly audioBuffers = new Map<string, VoiceBuffer>();
  /** The jitter delay before a recorder chunk's queue starts, in ms. */
  bufferDelay = 100;
  // Chunks of one key reach its queue in the order they were given, however long each decode takes.
  private readonly appendOrder = new Map<string, Promise<void>>();

  constructor(private readonly host: VoiceHost) {}

  play(key: string, source: string, third: unknown, loop: boolean): void {
    if (this.host.isBlocked(key) || this.host.mute2DMultiplier() === 0) return;
    if (typeof key !== 'string' || typeof source !== 'string') {
      console.warn('[audio] Ignoring playAudio with a key or source that is not text:', key);
      return;
    }
    if (isSoundFileSource(key, source, third)) {
      this.playSoundFile(key, source, third, loop);
      return;
    }
    void this.host.queueVoiceChunk(key, source);
  }

  private playSoundFile(key: string, source: string, third: unknown, loop: boolean): void {
    this.host.stopAudio(key);
    const transmission = key.startsWith('transmission_');
    const given = typeof third === 'number' && Number.isFinite(third) ? third : 1;
    const volume = transmission
      ? given * this.host.mute2DMultiplier()
      : given * this.host.masterVolume() * SOUND_FILE_VOICE_SHARE * this.host.mute2DMultiplier();
    let sound: SoundObject;
    try {
      sound = playbackLibrary.createSound({
        src: [source],
        volume: transmission ? 0 : volume,
        loop,
        onend: loop
          ? undefined
          : () => {
              if (this.players.get(key)?.sound !== sound) return;
              this.players.delete(key);
              sound.unload();
            },
      });
    } catch (err) {
      console.warn('[audio] Could not make a sound for ' + key + ':', err);
      return;
    }
    const target = transmission ? this.host.soundGain() : null;
    if (target) {
      // Transmission noise sounds at the tone level, outside the radio effects chain.
      sound.mute(true);
      sound.once('play', () => {
        try {
          const node = playbackLibrary.outputNode(sound);
          if (node) {
            node.disconnect();
            node.connect(target);
          }
        } catch {
          // It stays on the library's route.
        }
        sound.mute(false);
        sound.volume(volume);
      });
    }
    sound.play();
    this.players.set(key, { sound, key });
  }

  private bufferOf(key: string, imbe: boolean): VoiceBuffer {
    let buffer = this.audioBuffers.get(key);
    if (!buffer) {
      buffer = {
        chunks: [],
        isPlaying: false,
        gainNode: null,
        _imbeOwned: imbe,
        _rfChain: null,
        _lastChunkTime: 0,
        _draining: false,
        _drainTimeout: null,
      };
      this.audioBuffers.set(key, buffer);
    }
    return buffer;
  }

  private appendChunk(key: string, buffer: VoiceBuffer, audio: AudioBuffer, delayMs: number): void {
    buffer.chunks.push(audio);
    if (buffer.isPlaying) {
      queueOwners.get(buffer)?.schedule?.();
      return;
    }
    buffer.isPlaying = true;
    // The previous run's last start is no measure of this one, which has not begun yet.
    buffer._lastChunkTime = 0;
    const pending = claimQueue(buffer);
    setTimeout(() => {
      // A stop and a new first chunk inside the delay leave this start to the newer one.
      if (queueOwners.get(buffer) === pending) this.host.playBufferedAudio(key);
    }, delayMs);
  }

  /** A speaker blocked or muted while its chunk was decoding no longer takes it. */
  private refuses(key: string): boolean {
    return this.host.isBlocked(key) || this.host.mute2DMultiplier() === 0;
  }

  queueChunk(key: string, text: string): Promise<void> {
    if (this.host.mute2DMultiplier() === 0) return Promise.resolve();
    if (typeof text !== 'string') {
      dropChunk(key, 'the data is not text');
      return Promise.resolve();
    }
    if (text.length > MAX_VOICE_CHUNK_CHARS) {
      dropChunk(key, `${text.length} characters is more than a voice chunk can be`);
      return Promise.resolve();
    }
    const decoded = this.decode(key, text);
    const order = this.appendOrder;
    const previous = order.get(key) ?? Promise.resolve();
    const appended = previous.then(async () => {
      const result = await decoded;
      if (result && !this.refuses(key)) this.appendChunk(key, result.buffer, result.audio, this.bufferDelay);
    });
    order.set(key, appended);
    return appended.finally(() => {
      if (order.get(key) === appended) order.delete(key);
    });
  }

  private async decode(key: string, text: string): Promise<{ buffer: VoiceBuffer; audio: AudioBuffer } | null> {
    try {
      this.host.ensureFXChain();
      const context = this.host.getAudioContext();
      await resumeIfSuspended(context);
      const buffer = this.bufferOf(key, false);
      let bytes: ArrayBuffer;
      try {
        bytes = this.host.base64ToArrayBuffer(text);
      } catch {
        dropChunk(key, 'the data is not base64');
        return null;
      }
      if (bytes.byteLength === 0) {
        dropChunk(key, 'the chunk is empty');
        return null;
      }
      try {
        return { buffer, audio: await context.decodeAudioData(bytes) };
      } catch (err) {
        dropChunk(key, `the audio decoder refused it (${errorText(err)})`);
        return null;
      }
    } catch (err) {
      dropChunk(key, `it could not be queued (${errorText(err)})`);
      return null;
    }
  }

  queueDecoded(key: string, audio: AudioBuffer): void {
    if (this.refuses(key)) return;
    try {
      this.host.ensureFXChain();
    } catch (err) {
      console.warn('[audio] Radio effects chain not ready for decoded voice:', err);
    }
    const buffer = this.bufferOf(key, true);
    buffer._imbeOwned = true;
    this.appendChunk(key, buffer, audio, IMBE_BUFFER_DELAY_MS);
  }

  private speakerGain(key: string, buffer: VoiceBuffer, context: AudioContext): GainNode {
    const fxInput = this.host.fxInput();
    const now = context.currentTime;
    const held = buffer.gainNode;
    // A gain node of a context the library has since replaced cannot take this context's sources.
    if (held && held.context === context) {
      held.gain.cancelScheduledValues(now);
      held.gain.setValueAtTime(held.gain.value, now);
      if (buffer._imbeOwned && !buffer._rfChain && fxInput) {
        held.disconnect();
        buffer._rfChain = createRfChain(context, fxInput);
        held.connect(buffer._rfChain.input);
      }
      return held;
    }
    const gain = context.createGain();
    gain.gain.setValueAtTime(0, now);
    if (!fxInput) {
      console.error('[FX DIAG] fxInputGain is NULL for user ' + key + ' — voice will NOT go through FX chain');
      gain.connect(context.destination);
    } else if (buffer._imbeOwned) {
      buffer._rfChain?.disconnect();
      buffer._rfChain = createRfChain(context, fxInput);
      gain.connect(buffer._rfChain.input);
    } else {
      gain.connect(fxInput);
    }
    buffer.gainNode = gain;
    return gain;
  }

  playBuffered(key: string): void {
    const buffer = this.audioBuffers.get(key);
    if (!buffer || !buffer.isPlaying) return;
    if (this.host.mute2DMultiplier() === 0) {
      buffer.isPlaying = false;
      return;
    }
    const owner = claimQueue(buffer);
    const owns = () => queueOwners.get(buffer) === owner;
    let context: AudioContext;
    let gain: GainNode;
    try {
      context = this.host.getAudioContext();
      if (context.state === 'suspended') context.resume().catch(() => {});
      gain = this.speakerGain(key, buffer, context);
    } catch (err) {
      console.error('[audio] Voice playback for ' + key + ' could not start:', err);
      buffer.isPlaying = false;
      return;
    }
    const level = this.host.masterVolume() * this.host.mute2DMultiplier();
    const scheduled = scheduledOf(buffer);
    const mine = new Set<AudioBufferSourceNode>();
    // Where the last scheduled chunk ends on the audio clock; a chunk that can start there plays
    // on without a gap and without a fade of its own.
    let endsAt = -Infinity;

    // A first chunk (or one after a gap) fades in over 15 ms; chunks of an older run still on this
    // gain fade out just before.
    const fadeIn = (now: number): number => {
      gain.gain.cancelScheduledValues(now);
      if (scheduled.size === 0) {
        const startAt = now + RUN_START_AHEAD_S;
        gain.gain.setValueAtTime(0, now);
        gain.gain.setValueAtTime(0, startAt);
        gain.gain.linearRampToValueAtTime(level, startAt + CHUNK_FADE_IN_S);
        return startAt;
      }
      const startAt = now + GIVE_WAY_S;
      gain.gain.setValueAtTime(gain.gain.value, now);
      gain.gain.linearRampToValueAtTime(0, startAt);
      gain.gain.linearRampToValueAtTime(level, startAt + CHUNK_FADE_IN_S);
      for (const older of scheduled) {
        try {
          older.stop(startAt);
        } catch {
          // It ended already.
        }
      }
      return startAt;
    };

    const scheduleOne = (chunk: AudioBuffer): void => {
      try {
        const source = context.createBufferSource();
        source.buffer = chunk;
        source.connect(gain);
        source.onended = () => {
          scheduled.delete(source);
          mine.delete(source);
          source.disconnect();
          if (owns() && mine.size === 0) waitForMore();
        };
        // The clock is read once the source is made and connected: on a busy machine the
        // rendering thread runs on meanwhile, and a start already past would play over the next chunk.
        const now = context.currentTime;
        const startAt = endsAt >= now ? endsAt : fadeIn(now);
        // When it will start on the wall clock, so a long backlog does not look stuck.
        buffer._lastChunkTime = Date.now() + (startAt - now) * 1000;
        source.start(startAt);
        scheduled.add(source);
        mine.add(source);
        // A start the clock passed while it was given plays from where the graph took it up.
        endsAt = Math.max(startAt, context.currentTime) + chunk.duration;
      } catch (err) {
        console.warn('[audio] A voice chunk for ' + key + ' could not play:', err);
        endsAt = -Infinity;
      }
    };

    const schedule = (): void => {
      if (!owns()) return;
      for (let chunk = buffer.chunks.shift(); chunk; chunk = buffer.chunks.shift()) scheduleOne(chunk);
      if (mine.size === 0) waitForMore();
    };

    // Everything scheduled has played: wait a little for a late chunk, then end the run.
    const waitForMore = (): void => {
      setTimeout(endOrContinue, buffer._imbeOwned ? IMBE_DRAIN_WAIT_MS : DRAIN_WAIT_MS);
    };

    const endOrContinue = (): void => {
      if (!owns() || mine.size > 0) return;
      if (buffer.chunks.length > 0) {
        schedule();
        return;
      }
      if (buffer.gainNode !== gain) return;
      if (buffer._imbeOwned) {
        buffer._imbeOwned = false;
        buffer._draining = false;
        if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
        buffer._drainTimeout = null;
      }
      buffer.isPlaying = false;
      rampToSilence(gain);
    };

    owner.schedule = schedule;
    schedule();
  }

  stop(key: string): void {
    const player = this.players.get(key);
    if (player) {
      this.players.delete(key);
      try {
        fadeAndStop(player.sound);
      } catch (err) {
        console.warn('[audio] Failed to stop sound ' + key + ':', err);
      }
    }
    const buffer = this.audioBuffers.get(key);
    if (!buffer) return;
    buffer.isPlaying = false;
    buffer.chunks = [];
    buffer._imbeOwned = false;
    buffer._draining = false;
    if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
    buffer._drainTimeout = null;
    if (buffer.gainNode) rampToSilence(buffer.gainNode);
  }
}
