// The receive colouring of decoded vocoder voice: a narrow band with a dip at 800 Hz and a lift at
// 1800 Hz, then light compression, ahead of the radio effects chain.

export interface RfChain {
  input: AudioNode;
  output: AudioNode;
  disconnect(): void;
}

function biquad(context: BaseAudioContext, type: BiquadFilterType, frequency: number, q: number, gain = 0): BiquadFilterNode {
  const node = context.createBiquadFilter();
  node.type = type;
  node.frequency.value = frequency;
  node.Q.value = q;
  node.gain.value = gain;
  return node;
}

export function createRfChain(context: BaseAudioContext, destination: AudioNode, gainScale = 1): RfChain {
  const compressor = context.createDynamicsCompressor();
  compressor.threshold.value = -18;
  compressor.knee.value = 6;
  compressor.ratio.value = 4;
  compressor.attack.value = 0.002;
  compressor.release.value = 0.08;
  const makeup = context.createGain();
  makeup.gain.value = 1.15 * gainScale;
  const nodes: AudioNode[] = [
    biquad(context, 'highpass', 300, 0.9),
    biquad(context, 'peaking', 800, 1.8, -4),
    biquad(context, 'peaking', 1800, 1.2, 5),
    biquad(context, 'lowpass', 3800, 0.9),
    compressor,
    makeup,
  ];
  for (let i = 0; i + 1 < nodes.length; i++) nodes[i].connect(nodes[i + 1]);
  makeup.connect(destination);
  return {
    input: nodes[0],
    output: makeup,
    disconnect() {
      for (const node of nodes) {
        try {
          node.disconnect();
        } catch {
          // Already apart.
        }
      }
    },
  };
}
