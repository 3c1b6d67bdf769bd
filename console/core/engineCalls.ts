// Steps that go through the audio engine, creating it on first need. A step whose engine cannot
// be made (or that fails itself) is lost with a log line; it never fails its caller.
import { ports, type AudioEngine } from './ports';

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

export function playEngineTone(name: string): void {
  void withEngine(`Tone ${name}`, (engine) => engine.playTone(name));
}
