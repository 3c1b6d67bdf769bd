// The processed microphone as samples, for the P25 path: a worklet beside the recorder hands over
// every render block of the microphone chain's last node, so the encoder codes what was spoken
// without the recorder's restarts and compressed chunks in between (each restart loses some
// sound, and every chunk's decoder starts afresh).

const PROCESSOR = 'p25-mic-tap';
// Its own script in the build, at the page's origin, which the desktop host's page policy admits
// (it refuses scripts from blob: URLs).
const PROCESSOR_URL = new URL('./p25MicTapProcessor.js', import.meta.url).href;
// A context that does not render (suspended, closed) never answers the stop; its blocks are given up.
const STOP_WAIT_MS = 500;

const loaded = new WeakSet<BaseAudioContext>();
const loading = new WeakSet<BaseAudioContext>();

/** Loads the worklet into the context once, in the background; a tap can start once it is in. */
export function prepareMicTap(context: BaseAudioContext): void {
  const worklet = (context as { audioWorklet?: AudioWorklet }).audioWorklet;
  if (loaded.has(context) || loading.has(context) || !worklet || typeof worklet.addModule !== 'function') return;
  loading.add(context);
  worklet.addModule(PROCESSOR_URL).then(
    () => {
      loading.delete(context);
      loaded.add(context);
    },
    (err: unknown) => {
      loading.delete(context);
      console.warn('[P25] Microphone tap unavailable, chunks are decoded instead:', err);
    },
  );
}

export class MicTap {
  readonly rate: number;
  private readonly source: AudioNode;
  private readonly node: AudioWorkletNode;
  // The graph renders only what reaches a destination: the tap does, through a muted gain.
  private readonly mute: GainNode;
  private blocks: Float32Array[] = [];
  private ended: Promise<void> | null = null;

  private constructor(source: AudioNode) {
    const context = source.context;
    this.rate = context.sampleRate;
    this.source = source;
    this.node = new AudioWorkletNode(context, PROCESSOR, { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit' });
    this.mute = context.createGain();
    this.mute.gain.value = 0;
    source.connect(this.node);
    this.node.connect(this.mute);
    this.mute.connect(context.destination);
  }

  /** A tap on `source` from now on, or null while the worklet is not loaded into its context. */
  static start(source: AudioNode): MicTap | null {
    if (!loaded.has(source.context)) return null;
    try {
      const tap = new MicTap(source);
      tap.node.port.onmessage = (e: MessageEvent<Float32Array | 'end'>) => {
        if (e.data !== 'end') tap.blocks.push(e.data);
      };
      return tap;
    } catch (err) {
      console.warn('[P25] Microphone tap could not start, chunks are decoded instead:', err);
      return null;
    }
  }

  /** Everything captured since the last take. */
  take(): Float32Array {
    const all = new Float32Array(this.blocks.reduce((n, b) => n + b.length, 0));
    this.blocks.reduce((at, b) => (all.set(b, at), at + b.length), 0);
    this.blocks = [];
    return all;
  }

  /** Ends the capture; resolves once every block rendered until now has been handed over. */
  stop(): Promise<void> {
    this.ended ??= new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        const unlink = [() => this.source.disconnect(this.node), () => this.node.disconnect(), () => this.mute.disconnect()];
        for (const step of unlink) {
          try {
            step();
          } catch {
            // Already disconnected (a torn-down microphone chain lets go of everything).
          }
        }
        resolve();
      };
      const timer = setTimeout(done, STOP_WAIT_MS);
      this.node.port.onmessage = (e: MessageEvent<Float32Array | 'end'>) => {
        if (e.data === 'end') done();
        else this.blocks.push(e.data);
      };
      this.node.port.postMessage('stop');
    });
    return this.ended;
  }

  /** Resolves when a stop has handed everything over; at once for a tap still running. */
  settled(): Promise<void> {
    return this.ended ?? Promise.resolve();
  }
}
