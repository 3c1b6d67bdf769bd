// The P25 microphone tap's worklet: hands over the microphone chain's last node in blocks of 1024
// samples, and what is left of a block when asked to stop. A script of its own, loaded from the
// page's own origin: the desktop host's page policy refuses worklets from blob: URLs.
class P25MicTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(1024);
    this.filled = 0;
    this.open = true;
    this.port.onmessage = () => {
      this.open = false;
      this.port.postMessage(this.block.slice(0, this.filled));
      this.port.postMessage('end');
    };
  }

  process(inputs) {
    if (!this.open) return false;
    // A block without input is silence; it still takes its place in time.
    const channel = inputs[0] && inputs[0][0];
    if (channel) this.block.set(channel, this.filled);
    this.filled += 128;
    if (this.filled === this.block.length) {
      this.port.postMessage(this.block);
      this.block = new Float32Array(1024);
      this.filled = 0;
    }
    return true;
  }
}

registerProcessor('p25-mic-tap', P25MicTap);
