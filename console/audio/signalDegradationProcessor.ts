// The sample-hold and dropout processor of the signal-degradation stage. It runs on the audio
// rendering thread, so it travels as module text and is loaded into each context's worklet.
// One set of counters serves all channels: a second channel carries on where the first stopped.
export const SIGNAL_DEGRADATION_PROCESSOR_SOURCE = String.raw`
class SignalDegradationProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.crushFactor = 1;
    this.dropoutChance = 0;
    this.heldSample = 0;
    this.holdCounter = 0;
    this.dropoutRemaining = 0;
    this.port.onmessage = (event) => {
      const data = event.data || {};
      if (data.crushFactor !== undefined) this.crushFactor = Math.max(1, data.crushFactor);
      if (data.dropoutChance !== undefined) this.dropoutChance = data.dropoutChance;
    };
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0) return true;
    for (let ch = 0; ch < output.length; ch++) {
      const source = input[ch] || input[0];
      const target = output[ch];
      for (let i = 0; i < target.length; i++) {
        this.holdCounter -= 1;
        if (this.holdCounter <= 0) {
          this.holdCounter = this.crushFactor;
          this.heldSample = source[i];
          if (this.dropoutChance > 0 && Math.random() < this.dropoutChance) {
            this.dropoutRemaining = 144 + Math.floor(Math.random() * 576);
          }
        }
        if (this.dropoutRemaining > 0) {
          target[i] = 0;
          this.dropoutRemaining -= 1;
        } else {
          target[i] = this.heldSample;
        }
      }
    }
    return true;
  }
}

try {
  registerProcessor('signal-degradation', SignalDegradationProcessor);
} catch (e) {
  // Already registered in this context.
}
`;
