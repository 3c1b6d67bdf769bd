// What the engine uses of howler: its shared Web Audio context and master gain, the global volume,
// the auto-suspend switch and sound objects that always play through Web Audio.
import { Howl, Howler } from 'howler';
import { requestTimeLimitMs } from './timedFetch';

/** A playable sound of the library. Howl has exactly these operations. */
export interface SoundObject {
  play(): number;
  stop(): this;
  unload(): null;
  mute(muted: boolean): this;
  volume(): number;
  volume(level: number): this;
  fade(from: number, to: number, durationMs: number): this;
  playing(): boolean;
  seek(): number;
  seek(seconds: number): this;
  duration(): number;
  state(): 'unloaded' | 'loading' | 'loaded';
  once(event: 'play' | 'load' | 'fade' | 'end' | 'stop', callback: () => void): this;
  on(event: 'play' | 'load' | 'fade' | 'end' | 'stop', callback: () => void): this;
}

export interface SoundOptions {
  src: string[];
  volume: number;
  loop?: boolean;
  onend?: () => void;
}

/** The flag the engine sets on the master gain once it feeds the effects chain. */
export type RoutableGain = GainNode & { _KestrinRouted?: boolean };

interface HowlInternals {
  _src?: string | string[];
  _sounds?: Array<{ _node?: AudioNode }>;
}

export const playbackLibrary = {
  /** The shared context, once the first sound object has made it. */
  context(): AudioContext | null {
    return (Howler.ctx as AudioContext | undefined) ?? null;
  },
  masterGain(): RoutableGain | null {
    return (Howler.masterGain as RoutableGain | undefined) ?? null;
  },
  setGlobalVolume(level: number): void {
    Howler.volume(level);
  },
  setAutoSuspend(enabled: boolean): void {
    Howler.autoSuspend = enabled;
  },
  createSound(options: SoundOptions): SoundObject {
    let failed = false;
    // A file that cannot be fetched or decoded stays silent; the line says which one.
    const fail = (why: string) => {
      if (failed) return;
      failed = true;
      clearTimeout(limit);
      console.warn('[audio] Sound file failed to load: ' + describeSources(options.src) + ' (' + why + ')');
    };
    // The library waits for ever on a server that never answers; past the core's time limit the
    // file counts as failed and is dropped, so a late answer does not start it, and the next
    // sound of that file asks again.
    const limit = setTimeout(() => {
      if (sound.state() !== 'loading') return;
      fail(`no answer within ${requestTimeLimitMs} ms`);
      sound.unload();
    }, requestTimeLimitMs);
    const sound = new Howl({
      src: options.src,
      volume: options.volume,
      loop: options.loop ?? false,
      html5: false,
      onend: options.onend,
      onload: () => clearTimeout(limit),
      onloaderror: (_id, error) => fail(String(error)),
    }) as unknown as SoundObject;
    return sound;
  },
  /** Every sound object the library holds. */
  allSounds(): SoundObject[] {
    const howls = (Howler as unknown as { _howls?: SoundObject[] })._howls;
    return howls ? [...howls] : [];
  },
  sources(sound: SoundObject): string[] {
    const src = (sound as unknown as HowlInternals)._src;
    if (typeof src === 'string') return [src];
    return Array.isArray(src) ? src : [];
  },
  /** The output node of the sound object's first sound, which the engine may re-route. */
  outputNode(sound: SoundObject): AudioNode | null {
    return (sound as unknown as HowlInternals)._sounds?.[0]?._node ?? null;
  },
  /** The output nodes of all its sounds: a sound played again while it still sounds gets another. */
  outputNodes(sound: SoundObject): AudioNode[] {
    const sounds = (sound as unknown as HowlInternals)._sounds ?? [];
    return sounds.map((s) => s._node).filter((node): node is AudioNode => node !== undefined);
  },
};

// Data URLs are long and say nothing; their type is enough in a log line.
function describeSources(src: string[]): string {
  return src.map((s) => (s.startsWith('data:') ? s.split(',')[0] : s)).join(', ');
}
