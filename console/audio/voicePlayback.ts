// Received voice: one queue per speaker key. The queues, the fade-and-stop of library sounds and
// the stopping members are here; decoding and playing received chunks is not wired in yet, so
// `playAudio` still ignores what it is given.
import type { AudioManager } from './AudioManager';
import { playbackLibrary, type SoundObject } from './howlerAdapter';

export interface VoiceBuffer {
  chunks: AudioBuffer[];
  isPlaying: boolean;
  gainNode: GainNode | null;
  _imbeOwned: boolean;
  _rfChain: { input: AudioNode } | null;
  _lastChunkTime: number;
  _draining: boolean;
  _drainTimeout: ReturnType<typeof setTimeout> | null;
}

export interface PlayerEntry {
  sound: SoundObject;
  key: string;
}

const FADE_MS = 30;
const FADE_GIVE_UP_MS = 100;
const STOP_RAMP_S = 0.03;

/** Fades a playing sound out over 30 ms, then stops and unloads it, exactly once. */
export function fadeAndStop(sound: SoundObject): void {
  if (!sound.playing()) {
    sound.stop();
    sound.unload();
    return;
  }
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    sound.stop();
    sound.unload();
  };
  sound.once('fade', finish);
  setTimeout(finish, FADE_GIVE_UP_MS);
  sound.fade(sound.volume(), 0, FADE_MS);
}

export function stopAudio(engine: AudioManager, key: string): void {
  const player = engine.players.get(key);
  if (player) {
    engine.players.delete(key);
    try {
      fadeAndStop(player.sound);
    } catch (err) {
      console.warn('[audio] Failed to stop sound ' + key + ':', err);
    }
  }
  const buffer = engine.audioBuffers.get(key);
  if (!buffer) return;
  buffer.isPlaying = false;
  buffer.chunks = [];
  buffer._imbeOwned = false;
  buffer._draining = false;
  if (buffer._drainTimeout) clearTimeout(buffer._drainTimeout);
  buffer._drainTimeout = null;
  if (!buffer.gainNode) return;
  try {
    const gain = buffer.gainNode.gain;
    const t = buffer.gainNode.context.currentTime;
    gain.cancelScheduledValues(t);
    gain.setValueAtTime(gain.value, t);
    gain.linearRampToValueAtTime(0, t + STOP_RAMP_S);
  } catch {
    // A gain on a closed context has nothing left to silence.
  }
}

export function stopAllAudio(engine: AudioManager): void {
  for (const key of [...engine.players.keys()]) engine.stopAudio(key);
  for (const key of [...engine.backgroundPlayers.keys()]) engine.stopBackgroundAudio(key);
  for (const key of [...engine.audioBuffers.keys()]) engine.stopAudio(key);
}

export function nuclearAudioStop(engine: AudioManager): void {
  for (const sound of playbackLibrary.allSounds()) {
    try {
      if (sound.playing()) sound.stop();
    } catch {
      // Keep stopping the others.
    }
  }
  engine.stopAllBackgroundSounds();
  engine.stopAllAudio();
  try {
    engine._audio3dManager?.dispose();
  } catch {
    // The hook is gone either way.
  }
  engine._transmissionPlaying = false;
  engine._transmissionStartTime = 0;
  if (engine._transmissionCleanupTimer) clearTimeout(engine._transmissionCleanupTimer);
  engine._transmissionCleanupTimer = null;
}

export function base64ToArrayBuffer(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}
