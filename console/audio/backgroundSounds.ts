// Sirens, helicopters, the gunshot and the transmission noise behind received voice. Stopping is
// here; starting these sounds is not wired in yet, so the start members do nothing.
import type { AudioManager } from './AudioManager';
import { fadeAndStop } from './voicePlayback';

export interface BackgroundEntry {
  sound: import('./howlerAdapter').SoundObject;
  key: string;
  type: 'siren' | 'heli';
}

const END_BURSTS = ['transEnd.wav', 'transEnd1.wav', 'transEnd2.wav'];

export function stopBackgroundAudio(engine: AudioManager, key: string): void {
  const entry = engine.backgroundPlayers.get(key);
  if (!entry) return;
  engine.backgroundPlayers.delete(key);
  try {
    fadeAndStop(entry.sound);
  } catch (err) {
    console.warn('[audio] Failed to stop background sound ' + key + ':', err);
  }
}

// A player's siren or helicopter: records map the player id to its background key.
function stopPlayerLoop(engine: AudioManager, records: Map<string, string>, player: unknown): void {
  const id = String(player);
  const key = records.get(id);
  if (key === undefined) return;
  engine.stopBackgroundAudio(key);
  records.delete(id);
}

export function stopSirenForPlayer(engine: AudioManager, player: unknown): void {
  stopPlayerLoop(engine, engine._sirenPlayers, player);
}

export function stopHeliForPlayer(engine: AudioManager, player: unknown): void {
  stopPlayerLoop(engine, engine._heliPlayers, player);
}

export function stopTransmissionAudio(engine: AudioManager): void {
  const wasPlaying = engine._transmissionPlaying;
  engine._transmissionPlaying = false;
  engine._transmissionStartTime = 0;
  if (engine._transmissionCleanupTimer) clearTimeout(engine._transmissionCleanupTimer);
  engine._transmissionCleanupTimer = null;
  engine.stopAudio('transmission_mid');
  if (wasPlaying && engine._mute2DMultiplier !== 0) {
    const file = END_BURSTS[Math.floor(Math.random() * END_BURSTS.length)];
    engine.playAudio('transmission_end', `${engine.bgAudioBasePath}/${file}`, 1);
  }
}

export function gunshotVolumeFromDistance(distance: number | null | undefined): number {
  const d = typeof distance === 'number' && Number.isFinite(distance) ? distance : 0;
  return Math.max(0.09, Math.min(0.35, 0.35 * (1 - d / 150)));
}
