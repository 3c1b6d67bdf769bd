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

/** More tones than this in one second are not played: a server flooding them would starve the page. */
export const maxTonesPerSecond = 10;

function toneAllowed(): boolean {
  const now = ports.timers.now();
  const second = core.toneWindow;
  if (now - second.startedAt >= 1000) {
    if (second.dropped > 0) console.warn(`[dispatch] ${second.dropped} tones not played: more than ${maxTonesPerSecond} came within a second`);
    core.toneWindow = { startedAt: now, played: 1, dropped: 0 };
    return true;
  }
  if (second.played < maxTonesPerSecond) {
    second.played += 1;
    return true;
  }
  if (second.dropped === 0) console.warn(`[dispatch] Too many tones at once; playing at most ${maxTonesPerSecond} a second`);
  second.dropped += 1;
  return false;
}

export function playEngineTone(name: string): void {
  if (!toneAllowed()) return;
  void withEngine(`Tone ${name}`, (engine) => engine.playTone(name));
}
