// The page side of listening at an audio context's output, shared by the browser tests and the
// benchmarks: every real-time context's destination is replaced by a gain that also feeds a
// capture worklet, which hands channel 0 back in blocks with the context frame they were rendered
// at. `installOutputCapture` runs in the page (pass it to page.evaluate with CAPTURE_PROCESSOR)
// before the engine makes its contexts, and leaves `window.__tap` with `ready(ctx)` and
// `samples(ctx, fromSeconds, toSeconds)` and `captured(ctx)`.

export const CAPTURE_PROCESSOR = `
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

export function installOutputCapture(source) {
  const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
  const taps = new Map();
  const Real = window.AudioContext;
  class Tapped extends Real {
    get destination() {
      const real = super.destination;
      if (!taps.has(this)) {
        const tap = this.createGain();
        tap.connect(real);
        const blocks = [];
        const ready = this.audioWorklet.addModule(url).then(() => {
          const capture = new AudioWorkletNode(this, 'output-capture', { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit' });
          capture.port.onmessage = (e) => blocks.push(e.data);
          const silent = this.createGain();
          silent.gain.value = 0;
          tap.connect(capture);
          capture.connect(silent);
          silent.connect(real);
        });
        taps.set(this, { tap, blocks, ready });
      }
      return taps.get(this).tap;
    }
  }
  window.AudioContext = Tapped;
  window.__tap = {
    ready: (ctx) => {
      void ctx.destination;
      return taps.get(ctx).ready;
    },
    /** Seconds of output captured so far. */
    captured: (ctx) => (taps.get(ctx)?.blocks.length ?? 0) * 1024 / ctx.sampleRate,
    /** Channel 0 of frames [from, to) of the context's output; silence where nothing was captured. */
    samples: (ctx, fromSeconds, toSeconds) => {
      const from = Math.round(fromSeconds * ctx.sampleRate);
      const out = new Float32Array(Math.round(toSeconds * ctx.sampleRate) - from);
      for (const { frame, samples } of taps.get(ctx).blocks) {
        for (let i = 0; i < samples.length; i++) {
          const at = frame + i - from;
          if (at >= 0 && at < out.length) out[at] = samples[i];
        }
      }
      return out;
    },
  };
}
