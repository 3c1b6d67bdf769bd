// Sirens, helicopters, the gunshot and the transmission noise behind received voice. Each is a sound
// file of the dispatch server played by the playback library and routed into the background or
// sound gain node, which lead straight to the output and not through the radio effects chain. The
// unit owns the loops, the player records, the gunshot and the transmission-noise state.
import { playbackLibrary, type SoundObject } from './howlerAdapter';
import { fadeAndStop } from './soundFades';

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

/** What the background sounds need of the engine they play for. */
export interface BackgroundHost {
  /** The 2D multiplier: 0 while 2D audio is muted, when nothing new starts. */
  mute2DMultiplier(): number;
  /** Builds the radio effects chain if there is none; it makes the two gain nodes below. */
  ensureFXChain(): void;
  /** The background gain node (background level), or null before the chain exists. */
  backgroundGain(): GainNode | null;
  /** The sound gain node (tone level), or null before the chain exists. */
  soundGain(): GainNode | null;
  /** The engine's player members: transmission noise plays as engine players, through any wrapper. */
  playAudio(key: string, source: string, volume: number, loop?: boolean): void;
  stopAudio(key: string): void;
}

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

export function gunshotVolumeFromDistance(distance: number | null | undefined): number {
  const d = typeof distance === 'number' && Number.isFinite(distance) ? distance : 0;
  return Math.max(0.09, Math.min(0.35, 0.35 * (1 - d / 150)));
}

/** A siren list entry names its own file when it is a text; any other value means the default siren. */
function sirenFile(file: unknown): string {
  return typeof file === 'string' && file.trim() !== '' ? file : SIREN_FILE;
}

// Playing library sounds that no entry holds but whose file names this kind are left-overs of lost loops.
function sweepStrays(held: ReadonlySet<SoundObject>, kind: BackgroundKind): void {
  try {
    for (const sound of playbackLibrary.allSounds()) {
      if (held.has(sound) || !sound.playing()) continue;
      if (!playbackLibrary.sources(sound).some((src) => src.toLowerCase().includes(kind))) continue;
      fadeAndStop(sound);
    }
  } catch {
    // A sound that vanished mid-sweep needs no stopping.
  }
}

export class BackgroundSounds {
  /** URL prefix of the sound files; the core points it at the dispatch server. */
  basePath = '/client/radios/default/sounds';
  /** Background key ("siren_" or "heli_" + player id) to its loop. */
  readonly loops = new Map<string, BackgroundEntry>();
  /** Player id to its background key, one record per kind: a player has at most one of each. */
  readonly sirens = new Map<string, string>();
  readonly helis = new Map<string, string>();
  gunshot: SoundObject | null = null;
  gunshotWired = false;
  transmissionPlaying = false;
  transmissionStartTime = 0;
  transmissionCleanupTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly host: BackgroundHost) {}

  private soundUrl(file: string): string {
    return `${this.basePath}/${file}`;
  }

  // ---- Background loops ----

  startLoop(key: string, source: string, kind: BackgroundKind): void {
    if (this.host.mute2DMultiplier() === 0) return;
    this.stopLoop(key);
    sweepStrays(new Set([...this.loops.values()].map((e) => e.sound)), kind);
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
    const filter = this.routeThroughFilter(sound, kind);

    const phases: [number, number, number] = [Math.random() * 2 * Math.PI, Math.random() * 2 * Math.PI, Math.random() * 2 * Math.PI];
    const startedAt = Date.now();
    const entry: BackgroundEntry = { sound, key, type: kind };
    const modulation = setInterval(() => {
      if (this.loops.get(key) !== entry) {
        clearInterval(modulation);
        return;
      }
      if (!sound.playing()) return;
      const t = (Date.now() - startedAt) / 1000;
      const level = modulationLevel(t, phases, Math.random() * 0.2 - 0.1);
      sound.volume(level * LOUDNESS[kind] * this.host.mute2DMultiplier());
    }, MODULATION_MS);
    sound.on('stop', () => {
      clearInterval(modulation);
      try {
        filter?.disconnect();
      } catch {
        // Already apart.
      }
    });
    this.loops.set(key, entry);
  }

  stopLoop(key: string): void {
    const entry = this.loops.get(key);
    if (!entry) return;
    this.loops.delete(key);
    try {
      fadeAndStop(entry.sound);
    } catch (err) {
      console.warn('[audio] Failed to stop background sound ' + key + ':', err);
    }
  }

  // output -> low-pass -> background gain (or sound gain, or the library's master gain).
  private routeThroughFilter(sound: SoundObject, kind: BackgroundKind): BiquadFilterNode | null {
    const context = playbackLibrary.context();
    const output = playbackLibrary.outputNode(sound);
    if (!context || !output) return null;
    let filter: BiquadFilterNode | null = null;
    try {
      filter = context.createBiquadFilter();
      filter.type = 'lowpass';
      filter.frequency.value = FILTER[kind].frequency;
      filter.Q.value = FILTER[kind].q;
      this.host.ensureFXChain();
      const target = this.host.backgroundGain() ?? this.host.soundGain() ?? playbackLibrary.masterGain();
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

  // ---- Sirens and helicopters ----

  startSiren(player: unknown, file: unknown): void {
    this.startPlayerLoop(this.sirens, player, 'siren', sirenFile(file));
  }

  changeSiren(player: unknown, file: unknown): void {
    if (!this.sirens.has(String(player))) return;
    this.stopSiren(player);
    this.startSiren(player, file);
  }

  stopSiren(player: unknown): void {
    this.stopPlayerLoop(this.sirens, player);
  }

  stopAllSirens(): void {
    for (const player of [...this.sirens.keys()]) this.stopSiren(player);
  }

  startHeli(player: unknown): void {
    this.startPlayerLoop(this.helis, player, 'heli', HELI_FILE);
  }

  stopHeli(player: unknown): void {
    this.stopPlayerLoop(this.helis, player);
  }

  stopAllHelis(): void {
    for (const player of [...this.helis.keys()]) this.stopHeli(player);
  }

  stopAll(): void {
    this.stopAllSirens();
    this.stopAllHelis();
    this.stopTransmission();
  }

  private startPlayerLoop(records: Map<string, string>, player: unknown, kind: BackgroundKind, file: string): void {
    const id = String(player);
    if (records.has(id)) return;
    const key = `${kind}_${id}`;
    this.startLoop(key, this.soundUrl(file), kind);
    records.set(id, key);
  }

  private stopPlayerLoop(records: Map<string, string>, player: unknown): void {
    const id = String(player);
    const key = records.get(id);
    if (key === undefined) return;
    this.stopLoop(key);
    records.delete(id);
  }

  // ---- Gunshot ----

  preloadGunshot(): void {
    if (this.gunshot) return;
    try {
      const sound = playbackLibrary.createSound({ src: [this.soundUrl(GUNSHOT_FILE)], volume: 1, loop: false });
      this.gunshot = sound;
      sound.once('load', () => this.wireGunshot());
    } catch (err) {
      console.warn('[audio] Could not make the gunshot sound:', err);
    }
  }

  playGunshot(volume: number): void {
    if (this.host.mute2DMultiplier() === 0) return;
    if (typeof volume !== 'number' || !Number.isFinite(volume)) {
      console.warn('[audio] Ignoring a gunshot whose volume is not a number:', volume);
      return;
    }
    this.preloadGunshot();
    const sound = this.gunshot;
    if (!sound) return;
    try {
      sound.volume(Math.max(0, Math.min(1, volume)) * this.host.mute2DMultiplier());
      if (sound.state() === 'loaded') sound.seek(0);
      sound.play();
      // A shot over a still sounding one plays on a new output node of the library's own route.
      if (this.gunshotWired) this.wireGunshot();
    } catch (err) {
      console.warn('[audio] Gunshot could not play:', err);
    }
  }

  wireGunshot(): void {
    const sound = this.gunshot;
    const target = this.host.backgroundGain() ?? this.host.soundGain();
    if (!sound || !target) return;
    try {
      for (const node of playbackLibrary.outputNodes(sound)) {
        node.disconnect();
        node.connect(target);
      }
      this.gunshotWired = true;
    } catch {
      // It stays on the library's route.
    }
  }

  // ---- Transmission noise ----

  startTransmission(): void {
    this.host.ensureFXChain();
    if (this.host.mute2DMultiplier() === 0 || this.transmissionPlaying) return;
    this.transmissionPlaying = true;
    this.transmissionStartTime = Date.now();
    this.host.stopAudio('transmission_start');
    this.host.stopAudio('transmission_mid');
    this.host.stopAudio('transmission_end');
    this.host.playAudio('transmission_start', this.soundUrl(TRANSMISSION_START_FILE), 1);
    this.host.playAudio('transmission_mid', this.soundUrl(TRANSMISSION_LOOP_FILE), 1, true);
    if (this.transmissionCleanupTimer) clearTimeout(this.transmissionCleanupTimer);
    this.transmissionCleanupTimer = setTimeout(() => this.stopTransmission(), TRANSMISSION_LIMIT_MS);
  }

  stopTransmission(): void {
    const wasPlaying = this.transmissionPlaying;
    this.transmissionPlaying = false;
    this.transmissionStartTime = 0;
    if (this.transmissionCleanupTimer) clearTimeout(this.transmissionCleanupTimer);
    this.transmissionCleanupTimer = null;
    this.host.stopAudio('transmission_mid');
    if (wasPlaying && this.host.mute2DMultiplier() !== 0) {
      const file = END_BURSTS[Math.floor(Math.random() * END_BURSTS.length)];
      this.host.playAudio('transmission_end', this.soundUrl(file), 1);
    }
  }
}
