// The receive colouring of decoded P25 voice, before the radio effects chain: the narrow, forward
// sound of a trunked radio (low cut, a dip at 800 Hz, presence at 1.8 kHz, top cut, fast
// compression, a little make-up gain).

export interface RfChain {
  input: AudioNode;
  output: AudioNode;
  disconnect(): void;
}

export function createRfChain(context: BaseAudioContext, destination: AudioNode, gainScale = 1): RfChain {
  const highpass = context.createBiquadFilter();
  highpass.type = 'highpass';
  highpass.frequency.value = 300;
  highpass.Q.value = 0.9;

  const dip = context.createBiquadFilter();
  dip.type = 'peaking';
  dip.frequency.value = 800;
  dip.Q.value = 1.8;
  dip.gain.value = -4;

  const presence = context.createBiquadFilter();
  presence.type = 'peaking';
  presence.frequency.value = 1800;
  presence.Q.value = 1.2;
  presence.gain.value = 5;

  const lowpass = context.createBiquadFilter();
  lowpass.type = 'lowpass';
  lowpass.frequency.value = 3800;
  lowpass.Q.value = 0.9;

  const compressor = context.createDynamicsCompressor();
  compressor.threshold.value = -18;
  compressor.knee.value = 6;
  compressor.ratio.value = 4;
  compressor.attack.value = 0.002;
  compressor.release.value = 0.08;

  const makeUp = context.createGain();
  makeUp.gain.value = 1.15 * gainScale;

  const nodes: AudioNode[] = [highpass, dip, presence, lowpass, compressor, makeUp];
  for (let i = 0; i + 1 < nodes.length; i++) nodes[i].connect(nodes[i + 1]);
  makeUp.connect(destination);

  return {
    input: highpass,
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
