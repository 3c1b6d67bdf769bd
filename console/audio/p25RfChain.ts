// The receive colouring of decoded P25 voice, before the radio effects chain: the narrow, forward
// sound of a trunked radio (low cut, a dip at 800 Hz, presence at 1.8 kHz, top cut, fast
// compression, a little make-up gain).

export interface RfChain {
  input: AudioNode;
  output: AudioNode;
  disconnect(): void;
}

function biquad(context: BaseAudioContext, type: BiquadFilterType, frequency: number, q: number, gain = 0): BiquadFilterNode {
  const filter = context.createBiquadFilter();
  filter.type = type;
  filter.frequency.value = frequency;
  filter.Q.value = q;
  filter.gain.value = gain;
  return filter;
}

export function createRfChain(context: BaseAudioContext, destination: AudioNode, gainScale = 1): RfChain {
  const compressor = context.createDynamicsCompressor();
  compressor.threshold.value = -18;
  compressor.knee.value = 6;
  compressor.ratio.value = 4;
  compressor.attack.value = 0.002;
  compressor.release.value = 0.08;

  const makeUp = context.createGain();
  makeUp.gain.value = 1.15 * gainScale;

  const nodes: AudioNode[] = [
    biquad(context, 'highpass', 300, 0.9),
    biquad(context, 'peaking', 800, 1.8, -4),
    biquad(context, 'peaking', 1800, 1.2, 5),
    biquad(context, 'lowpass', 3800, 0.9),
    compressor,
    makeUp,
  ];
  for (let i = 0; i + 1 < nodes.length; i++) nodes[i].connect(nodes[i + 1]);
  makeUp.connect(destination);

  return {
    input: nodes[0],
    output: makeUp,
    disconnect() {
      for (const node of nodes) {
        try {
          node.disconnect();
        } catch {
          // Already disconnected.
        }
      }
    },
  };
}
