// The page side of listening at an audio context's output, shared by the browser tests and the
// benchmarks: every real-time context's destination is replaced by a gain that also feeds a
// capture worklet, which hands channel 0 back in blocks with the context frame they were rendered
// at. `installOutputCapture` runs in the page (pass it to page.evaluate with CAPTURE_PROCESSOR)
// before the engine makes its contexts, and leaves `window.__tap` with `ready(ctx)` and
// `samples(ctx, fromSeconds, toSeconds)` and `captured(ctx)`; `listenAt(node)` (once its context
// is ready) captures any node's output the same way, read with `samplesAt(node, from, to)`, and
// `base64(samples)` carries samples out of the page.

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
  const nodeTaps = new Map();
  const Real = window.AudioContext;
  // A capture worklet fed by `input`, its blocks into `blocks`; returns the muted gain that must reach a destination.
  const capture = (ctx, input, blocks) => {
    const node = new AudioWorkletNode(ctx, 'output-capture', { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit' });
    node.port.onmessage = (e) => blocks.push(e.data);
    const silent = ctx.createGain();
    silent.gain.value = 0;
    input.connect(node);
    node.connect(silent);
    return silent;
  };
  /** Channel 0 of frames [from, to) of the captured blocks; silence where nothing was captured. */
  const cut = (blocks, rate, fromSeconds, toSeconds) => {
    const from = Math.round(fromSeconds * rate);
    const out = new Float32Array(Math.round(toSeconds * rate) - from);
    for (const { frame, samples } of blocks) {
      for (let i = 0; i < samples.length; i++) {
        const at = frame + i - from;
        if (at >= 0 && at < out.length) out[at] = samples[i];
      }
    }
    return out;
  };
  class Tapped extends Real {
    get destination() {
      const real = super.destination;
      if (!taps.has(this)) {
        const tap = this.createGain();
        tap.connect(real);
        const blocks = [];
        const ready = this.audioWorklet.addModule(url).then(() => {
          capture(this, tap, blocks).connect(real);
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
    samples: (ctx, fromSeconds, toSeconds) => cut(taps.get(ctx).blocks, ctx.sampleRate, fromSeconds, toSeconds),
    /** From now on, the node's output too (its context must be ready). */
    listenAt: (node) => {
      const blocks = [];
      capture(node.context, node, blocks).connect(node.context.destination);
      nodeTaps.set(node, blocks);
    },
    samplesAt: (node, fromSeconds, toSeconds) => cut(nodeTaps.get(node), node.context.sampleRate, fromSeconds, toSeconds),
    /** Samples as base64 of their bytes, to leave the page. */
    base64: (x) => {
      const bytes = new Uint8Array(x.buffer, x.byteOffset, x.byteLength);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    },
  };
}
