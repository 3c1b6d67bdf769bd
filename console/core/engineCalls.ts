// Steps that go through the audio engine, creating it on first need. A step whose engine cannot
// be made (or that fails itself) is lost with a log line; it never fails its caller.
import { ports, type AudioEngine } from './ports';
import { core } from './state';

function reason(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export async function withEngine(what: string, step: (engine: AudioEngine) => unknown): Promise<void> {
  try {
    await step(await ports.audio.ensure());
  } catch (err) {
    console.warn(`[dispatch] ${what} failed: ${reason(err)}`);
  }
}

/**
 * More sounds than this starting in one second (tones, the analog transmission noise) are not
 * played: a server flooding tones or talk toggles would starve the page and its link.
 */
export const maxSoundStartsPerSecond = 10;

export function soundStartAllowed(): boolean {
  const now = ports.timers.now();
  const second = core.soundStarts;
  if (now - second.startedAt >= 1000) {
    if (second.dropped > 0) console.warn(`[dispatch] ${second.dropped} sounds not played: more than ${maxSoundStartsPerSecond} came within a second`);
    core.soundStarts = { startedAt: now, played: 1, dropped: 0 };
    return true;
  }
  if (second.played < maxSoundStartsPerSecond) {
    second.played += 1;
    return true;
  }
  if (second.dropped === 0) console.warn(`[dispatch] Too many sounds at once; playing at most ${maxSoundStartsPerSecond} a second`);
  second.dropped += 1;
  return false;
}

export function playEngineTone(name: string): void {
  if (!soundStartAllowed()) return;
  void withEngine(`Tone ${name}`, (engine) => engine.playTone(name));
}
