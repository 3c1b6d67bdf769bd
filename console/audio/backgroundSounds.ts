// Sirens, helicopters, the gunshot and the transmission noise behind received voice. Each is a sound
// file of the dispatch server played by the playback library and routed into the background or
// sound gain node, which lead straight to the output and not through the radio effects chain.
import type { AudioManager } from './AudioManager';
import { playbackLibrary, type SoundObject } from './howlerAdapter';
import { fadeAndStop } from './voicePlayback';

export type BackgroundKind = 'siren' | 'heli';

export interface BackgroundEntry {
  sound: SoundObject;
  key: string;
  type: BackgroundKind;
}

export const SIREN_FILE = 'bgSiren.wav';
export const HELI_FILE = 'bgHeli.wav';
export const GUNSHOT_FILE = 'bgShot.wav';
export const TRANSMISSION_START_FILE = 'transStart.wav';
export const TRANSMISSION_LOOP_FILE = 'transMid.wav';
export const END_BURSTS = ['transEnd.wav', 'transEnd1.wav', 'transEnd2.wav'];

const MODULATION_MS = 16;
const TRANSMISSION_LIMIT_MS = 30000;
const FILTER = { siren: { frequency: 800, q: 0.5 }, heli: { frequency: 600, q: 0.5 } } as const;
const LOUDNESS = { siren: 0.85, heli: 1 } as const;

function soundUrl(engine: AudioManager, file: string): string {
  return `${engine.bgAudioBasePath}/${file}`;
}

// ---- Background loops ----

/**
 * The level of a background loop t seconds after its start: three slow sines (1, 0.4 and 0.15 Hz)
 * with random phases and a little noise, shifted so that it rests at 0 part of the time; 0 .. 0.75.
 */
export function modulationLevel(t: number, phases: readonly [number, number, number], noise: number): number {
  const s =
    (0.3 * Math.sin(2 * Math.PI * t + phases[0]) +
      0.4 * Math.sin(0.8 * Math.PI * t + phases[1]) +
      0.3 * Math.sin(0.3 * Math.PI * t + phases[2]) +
      noise) *
      0.5 +
    0.5;
  return Math.max(0, s - 0.3);
}

// Playing library sounds that no entry holds but whose file names this kind are left-overs of lost loops.
function sweepStrays(engine: AudioManager, kind: BackgroundKind): void {
  try {
    const held = new Set([...engine.backgroundPlayers.values()].map((e) => e.sound));
    for (const sound of playbackLibrary.allSounds()) {
      if (held.has(sound) || !sound.playing()) continue;
      if (!playbackLibrary.sources(sound).some((src) => src.toLowerCase().includes(kind))) continue;
      fadeAndStop(sound);
    }
  } catch {
    // A sound that vanished mid-sweep needs no stopping.
  }
}

// output -> low-pass -> background gain (or sound gain, or the library's master gain).
function routeThroughFilter(engine: AudioManager, sound: SoundObject, kind: BackgroundKind): BiquadFilterNode | null {
  const context = playbackLibrary.context();
  const output = playbackLibrary.outputNode(sound);
  if (!context || !output) return null;
  let filter: BiquadFilterNode | null = null;
  try {
    filter = context.createBiquadFilter();
    filter.type = 'lowpass';
    filter.frequency.value = FILTER[kind].frequency;
    filter.Q.value = FILTER[kind].q;
    engine.ensureFXChain();
    const target = engine.bgAudioGainNode ?? engine.sfxGainNode ?? playbackLibrary.masterGain();
    if (!target) throw new Error('no gain node to route into');
    filter.connect(target);
    output.disconnect();
    output.connect(filter);
    return filter;
  } catch {
    try {
      filter?.disconnect();
      output.disconnect();
      const master = playbackLibrary.masterGain();
      if (master) output.connect(master);
    } catch {
      // The library's own route is all that is left.
    }
    return null;
  }
}

export function setupBackgroundAudio(engine: AudioManager, key: string, source: string, kind: BackgroundKind): void {
  if (engine._mute2DMultiplier === 0) return;
  engine.stopBackgroundAudio(key);
  sweepStrays(engine, kind);
  let sound: SoundObject;
  try {
    sound = playbackLibrary.createSound({ src: [source], volume: 0, loop: true });
  } catch (err) {
    console.warn('[audio] Could not make background sound ' + key + ':', err);
    return;
  }
  // Each loop starts somewhere else in the file, so two sirens never sound in step.
  sound.once('play', () => {
    const duration = sound.duration();
    if (duration > 0) sound.seek(Math.random() * duration);
  });
  sound.play();
  const filter = routeThroughFilter(engine, sound, kind);

  const phases: [number, number, number] = [Math.random() * 2 * Math.PI, Math.random() * 2 * Math.PI, Math.random() * 2 * Math.PI];
  const startedAt = Date.now();
  const entry: BackgroundEntry = { sound, key, type: kind };
  const modulation = setInterval(() => {
    if (engine.backgroundPlayers.get(key) !== entry) {
      clearInterval(modulation);
      return;
    }
    if (!sound.playing()) return;
    const t = (Date.now() - startedAt) / 1000;
    const level = modulationLevel(t, phases, Math.random() * 0.2 - 0.1);
    sound.volume(level * LOUDNESS[kind] * engine._mute2DMultiplier);
  }, MODULATION_MS);
  sound.on('stop', () => {
    clearInterval(modulation);
    try {
      filter?.disconnect();
    } catch {
      // Already apart.
    }
  });
  engine.backgroundPlayers.set(key, entry);
}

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

// ---- Sirens and helicopters: records map a player id to its background key ----

/** A siren list entry names its own file when it is a text; any other value means the default siren. */
function sirenFile(file: unknown): string {
  return typeof file === 'string' && file.trim() !== '' ? file : SIREN_FILE;
}

function startPlayerLoop(engine: AudioManager, records: Map<string, string>, player: unknown, kind: BackgroundKind, file: string): void {
  const id = String(player);
  if (records.has(id)) return;
  const key = `${kind}_${id}`;
  engine.setupBackgroundAudio(key, soundUrl(engine, file), kind);
  records.set(id, key);
}

export function startSirenForPlayer(engine: AudioManager, player: unknown, file: unknown): void {
  startPlayerLoop(engine, engine._sirenPlayers, player, 'siren', sirenFile(file));
}

export function startHeliForPlayer(engine: AudioManager, player: unknown): void {
  startPlayerLoop(engine, engine._heliPlayers, player, 'heli', HELI_FILE);
}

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

// ---- Gunshot ----

export function preloadGunshot(engine: AudioManager): void {
  if (engine._gunshot) return;
  try {
    const sound = playbackLibrary.createSound({ src: [soundUrl(engine, GUNSHOT_FILE)], volume: 1, loop: false });
    engine._gunshot = sound;
    sound.once('load', () => engine._wireGunshotToBgGain());
  } catch (err) {
    console.warn('[audio] Could not make the gunshot sound:', err);
  }
}

export function playGunshot(engine: AudioManager, volume: number): void {
  if (engine._mute2DMultiplier === 0) return;
  if (typeof volume !== 'number' || !Number.isFinite(volume)) {
    console.warn('[audio] Ignoring a gunshot whose volume is not a number:', volume);
    return;
  }
  engine._preloadGunshot();
  const sound = engine._gunshot;
  if (!sound) return;
  try {
    sound.volume(Math.max(0, Math.min(1, volume)) * engine._mute2DMultiplier);
    if (sound.state() === 'loaded') sound.seek(0);
    sound.play();
    // A shot over a still sounding one plays on a new output node of the library's own route.
    if (engine._gunshotWired) engine._wireGunshotToBgGain();
  } catch (err) {
    console.warn('[audio] Gunshot could not play:', err);
  }
}

export function wireGunshotToBgGain(engine: AudioManager): void {
  const sound = engine._gunshot;
  const target = engine.bgAudioGainNode ?? engine.sfxGainNode;
  if (!sound || !target) return;
  try {
    for (const node of playbackLibrary.outputNodes(sound)) {
      node.disconnect();
      node.connect(target);
    }
    engine._gunshotWired = true;
  } catch {
    // It stays on the library's route.
  }
}

export function gunshotVolumeFromDistance(distance: number | null | undefined): number {
  const d = typeof distance === 'number' && Number.isFinite(distance) ? distance : 0;
  return Math.max(0.09, Math.min(0.35, 0.35 * (1 - d / 150)));
}

// ---- Transmission noise ----

export function startTransmissionAudio(engine: AudioManager): void {
  engine.ensureFXChain();
  if (engine._mute2DMultiplier === 0 || engine._transmissionPlaying) return;
  engine._transmissionPlaying = true;
  engine._transmissionStartTime = Date.now();
  engine.stopAudio('transmission_start');
  engine.stopAudio('transmission_mid');
  engine.stopAudio('transmission_end');
  engine.playAudio('transmission_start', soundUrl(engine, TRANSMISSION_START_FILE), 1);
  engine.playAudio('transmission_mid', soundUrl(engine, TRANSMISSION_LOOP_FILE), 1, true);
  if (engine._transmissionCleanupTimer) clearTimeout(engine._transmissionCleanupTimer);
  engine._transmissionCleanupTimer = setTimeout(() => engine.stopTransmissionAudio(), TRANSMISSION_LIMIT_MS);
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
    engine.playAudio('transmission_end', soundUrl(engine, file), 1);
  }
}
