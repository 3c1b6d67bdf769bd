// Contexts that never fall asleep, and resuming one that did.

const KEEP_ALIVE_FRAMES = 128;

/** A silent looping source, and a resume whenever the context reports "suspended". */
export function keepContextRunning(context: BaseAudioContext): void {
  context.onstatechange = () => {
    if (context.state === 'suspended' && 'resume' in context) {
      (context as AudioContext).resume().catch(() => {});
    }
  };
  const buffer = context.createBuffer(1, KEEP_ALIVE_FRAMES, context.sampleRate);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.loop = true;
  const silence = context.createGain();
  silence.gain.value = 0;
  source.connect(silence);
  silence.connect(context.destination);
  source.start();
}

/** Resumes a suspended context and waits; a refused resume is not an error for the caller. */
export async function resumeIfSuspended(context: BaseAudioContext | null | undefined): Promise<void> {
  if (!context || context.state !== 'suspended' || !('resume' in context)) return;
  try {
    await (context as AudioContext).resume();
  } catch {
    // An offline context that has not started, or one being closed, cannot resume.
  }
}
