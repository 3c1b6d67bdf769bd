// Listens at the output of every real-time audio context of an audio lab page: whatever a context
// sends to its destination also passes a capture worklet, which hands the samples (channel 0) back
// with the context frame they were rendered at. Install it before the engine makes its contexts.
import type { Page } from '@playwright/test';
import { decodeSamples } from './audioLab';

const CAPTURE_PROCESSOR = `
class OutputCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(1024);
    this.filled = 0;
    this.start = 0;
  }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (this.filled === 0) this.start = currentFrame;
    if (channel) this.block.set(channel, this.filled);
    this.filled += 128;
    if (this.filled === this.block.length) {
      this.port.postMessage({ frame: this.start, samples: this.block });
      this.block = new Float32Array(1024);
      this.filled = 0;
    }
    return true;
  }
}
registerProcessor('output-capture', OutputCapture);
`;

export async function installOutputTap(page: Page): Promise<void> {
  await page.evaluate((source) => {
    const w = window as unknown as Record<string, any>;
    const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
    const taps = new Map<BaseAudioContext, { blocks: Array<{ frame: number; samples: Float32Array }>; ready: Promise<void> }>();
    const Real = window.AudioContext;
    class Tapped extends Real {
      private tapNode?: GainNode;
      get destination(): AudioDestinationNode {
        const real = super.destination;
        if (!this.tapNode) {
          const tap = this.createGain();
          tap.connect(real);
          this.tapNode = tap;
          const blocks: Array<{ frame: number; samples: Float32Array }> = [];
          const ready = this.audioWorklet.addModule(url).then(() => {
            const capture = new AudioWorkletNode(this, 'output-capture', { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit' });
            capture.port.onmessage = (e) => blocks.push(e.data);
            const silent = this.createGain();
            silent.gain.value = 0;
            tap.connect(capture);
            capture.connect(silent);
            silent.connect(real);
          });
          taps.set(this, { blocks, ready });
        }
        return this.tapNode as unknown as AudioDestinationNode;
      }
    }
    w.AudioContext = Tapped;
    w.__tap = {
      ready: (ctx: BaseAudioContext) => {
        void ctx.destination;
        return taps.get(ctx)!.ready;
      },
      /** Frames [from, to) of the context's output, base64 float32; silence where nothing was captured. */
      read: (ctx: BaseAudioContext, fromSeconds: number, toSeconds: number) => {
        const from = Math.round(fromSeconds * ctx.sampleRate);
        const out = new Float32Array(Math.round(toSeconds * ctx.sampleRate) - from);
        for (const { frame, samples } of taps.get(ctx)!.blocks) {
          for (let i = 0; i < samples.length; i++) {
            const at = frame + i - from;
            if (at >= 0 && at < out.length) out[at] = samples[i];
          }
        }
        return w.__encode(out) as string;
      },
    };
  }, CAPTURE_PROCESSOR);
}

/** Waits until the context has rendered past `seconds` and returns its output from `from` to `to`. */
export async function readOutput(page: Page, contextExpression: string, from: number, to: number): Promise<{ samples: Float32Array; rate: number }> {
  const result = await page.evaluate(
    async ({ expression, from, to }) => {
      const w = window as unknown as Record<string, any>;
      const ctx = (0, eval)(expression) as AudioContext;
      // The capture hands blocks over about 21 ms after they were rendered.
      await w.__until(() => ctx.currentTime > to + 0.05, 20000);
      await new Promise((r) => setTimeout(r, 60));
      return { samples: w.__tap.read(ctx, from, to) as string, rate: ctx.sampleRate };
    },
    { expression: contextExpression, from, to },
  );
  return { samples: decodeSamples(result.samples), rate: result.rate };
}
