// The radio effects chain on the playback context, and the routing of the library's master output
// into it: input gain, band, softeners, three dynamics stages, waveshaper, mid peak, voice level,
// signal degradation, output, and a bound on the output before the destination. The unit owns the
// chain's nodes, its build and retry state and the server's radio effects settings.
import { keepContextRunning } from './audioContexts';
import { playbackLibrary } from './howlerAdapter';
import { computeRadioFxParams, curveFor, isTubeMode, type RadioFxConfig, type RadioFxParams } from './radioFx';
import type { SignalDegradation } from './signalDegradation';

const MAX_RETRIES = 50;
const RETRY_MS = 100;
// The chain's output may pass full scale (tube mode with a strong mid boost and a high voice level
// reaches twice it). It is bounded before the destination: untouched below the knee, bent softly
// towards full scale above it, up to HEADROOM times full scale (beyond that it holds at full scale).
const OUTPUT_KNEE = 0.8;
const OUTPUT_HEADROOM = 4;
const OUTPUT_CURVE_POINTS = 4097;

/** The bound's curve over [-1, 1], which the gain before it maps from [-HEADROOM, HEADROOM]. */
export function createOutputBoundCurve(): Float32Array<ArrayBuffer> {
  const curve = new Float32Array(OUTPUT_CURVE_POINTS);
  const soft = 1 - OUTPUT_KNEE;
  for (let i = 0; i < OUTPUT_CURVE_POINTS; i++) {
    const x = OUTPUT_HEADROOM * ((2 * i) / (OUTPUT_CURVE_POINTS - 1) - 1);
    const size = Math.abs(x);
    curve[i] = size <= OUTPUT_KNEE ? x : Math.sign(x) * (OUTPUT_KNEE + soft * Math.tanh((size - OUTPUT_KNEE) / soft));
  }
  return curve;
}

/** fxOutputGain -> (1 / HEADROOM) -> curve -> destination. */
function connectOutputBound(context: BaseAudioContext, from: AudioNode): void {
  const headroom = context.createGain();
  headroom.gain.value = 1 / OUTPUT_HEADROOM;
  const bound = context.createWaveShaper();
  bound.curve = createOutputBoundCurve();
  bound.oversample = 'none';
  from.connect(headroom).connect(bound).connect(context.destination);
}

/** What the chain needs of the engine it plays for. */
export interface FxChainHost {
  /** The playback context the chain is built on (the library's, or the engine's own). */
  audioContext(): AudioContext;
  /** The levels the voice, sound and background gain nodes start at. */
  voiceLevel(): number;
  toneLevel(): number;
  backgroundLevel(): number;
  /** The engine's member, so that a retry runs through any wrapper of it. */
  ensureFXChain(): void;
  /** Tells the spatial-audio hook, if any, where the chain starts. */
  setSpatialInput(node: AudioNode | null): void;
}

/** The degradation stage behind the voice level, as the chain uses it. */
export type RxSignalStage = Pick<SignalDegradation, 'registerWorklet' | 'createNodes' | 'rxNodes'>;

function softenerSettings(p: RadioFxParams) {
  const tube = isTubeMode(p);
  return { lowpass: tube ? 5000 : 22050, shelfGain: tube ? -2 : 0 };
}

/** The nodes whose settings follow the config. */
interface FxNodes {
  fxInputGain: GainNode;
  fxHighpass: BiquadFilterNode;
  fxLowpass: BiquadFilterNode;
  fxSoftener1: BiquadFilterNode;
  fxSoftener2: BiquadFilterNode;
  fxPreCompressor: DynamicsCompressorNode;
  fxCompressor: DynamicsCompressorNode;
  fxLimiter: DynamicsCompressorNode;
  fxWaveshaper: WaveShaperNode;
  fxMidEQ: BiquadFilterNode;
}

function setDynamics(node: DynamicsCompressorNode, t: number, threshold: number, knee: number, ratio: number, attack: number, release: number): void {
  node.threshold.setValueAtTime(threshold, t);
  node.knee.setValueAtTime(knee, t);
  node.ratio.setValueAtTime(ratio, t);
  node.attack.setValueAtTime(attack, t);
  node.release.setValueAtTime(release, t);
}

// Every setting that follows the config, set at once at time t; used by the build and by a new config.
function applyParams(n: FxNodes, p: RadioFxParams, t: number): void {
  const nyquist = n.fxInputGain.context.sampleRate / 2;
  const soft = softenerSettings(p);
  n.fxInputGain.gain.setValueAtTime(p.inputGain, t);
  n.fxHighpass.frequency.setValueAtTime(Math.min(p.highpassFrequency, nyquist), t);
  n.fxHighpass.Q.setValueAtTime(p.highpassQ, t);
  n.fxLowpass.frequency.setValueAtTime(Math.min(p.lowpassFrequency, nyquist), t);
  n.fxLowpass.Q.setValueAtTime(p.lowpassQ, t);
  n.fxSoftener1.frequency.setValueAtTime(Math.min(soft.lowpass, nyquist), t);
  n.fxSoftener1.Q.setValueAtTime(0.7, t);
  n.fxSoftener2.frequency.setValueAtTime(2800, t);
  n.fxSoftener2.Q.setValueAtTime(0.7, t);
  n.fxSoftener2.gain.setValueAtTime(soft.shelfGain, t);
  setDynamics(n.fxPreCompressor, t, p.preCompressorThreshold, p.preCompressorKnee, p.preCompressorRatio, p.preCompressorAttack, p.preCompressorRelease);
  setDynamics(n.fxCompressor, t, p.compressorThreshold, p.compressorKnee, p.compressorRatio, p.compressorAttack, p.compressorRelease);
  setDynamics(n.fxLimiter, t, p.limiterThreshold, p.limiterKnee, p.limiterRatio, p.limiterAttack, p.limiterRelease);
  n.fxWaveshaper.curve = curveFor(p);
  n.fxMidEQ.frequency.setValueAtTime(p.eqFrequency, t);
  n.fxMidEQ.gain.setValueAtTime(p.midBoost, t);
}

function biquad(context: BaseAudioContext, type: BiquadFilterType, q: number): BiquadFilterNode {
  const node = context.createBiquadFilter();
  node.type = type;
  node.Q.value = q;
  return node;
}

export class FxChain {
  config: RadioFxConfig = {};
  fxInputGain: GainNode | null = null;
  fxHighpass: BiquadFilterNode | null = null;
  fxLowpass: BiquadFilterNode | null = null;
  fxSoftener1: BiquadFilterNode | null = null;
  fxSoftener2: BiquadFilterNode | null = null;
  fxPreCompressor: DynamicsCompressorNode | null = null;
  fxCompressor: DynamicsCompressorNode | null = null;
  fxLimiter: DynamicsCompressorNode | null = null;
  fxWaveshaper: WaveShaperNode | null = null;
  fxMidEQ: BiquadFilterNode | null = null;
  voiceVolumeNode: GainNode | null = null;
  fxOutputGain: GainNode | null = null;
  sfxGainNode: GainNode | null = null;
  bgAudioGainNode: GainNode | null = null;
  radioFXInput: AudioNode | null = null;
  retries = 0;

  constructor(
    private readonly host: FxChainHost,
    private readonly signal: RxSignalStage,
  ) {}

  params(): RadioFxParams {
    return computeRadioFxParams(this.config);
  }

  /** Builds the chain on the playback context, or routes a new master gain into the built one. */
  ensure(): void {
    if (this.fxInputGain) {
      this.routeMasterGain();
      return;
    }
    if (!playbackLibrary.context()) {
      if (this.retries < MAX_RETRIES) {
        this.retries += 1;
        setTimeout(() => this.host.ensureFXChain(), RETRY_MS);
      } else {
        console.warn('[audio] Playback library context not available after 50 retries (5s); the radio effects chain is not built');
      }
      return;
    }
    try {
      this.build();
    } catch (err) {
      console.error('[audio] Failed to build the radio effects chain:', err);
    }
  }

  /** Drops the built chain (its context is gone), so that the next ensure builds a new one. */
  forget(): void {
    this.fxInputGain = null;
    this.fxOutputGain = null;
  }

  /** Stores the server's settings and re-sets a built chain in place. */
  setConfig(config: unknown): void {
    if (config === undefined || config === null) {
      this.config = {};
    } else if (typeof config !== 'object' || Array.isArray(config)) {
      console.warn('[audio] Ignoring radio effects settings that are not an object:', config);
      this.config = {};
    } else {
      this.config = { ...(config as Record<string, unknown>) };
    }
    const nodes = this.builtNodes();
    if (!nodes) return;
    try {
      applyParams(nodes, this.params(), nodes.fxInputGain.context.currentTime);
    } catch (err) {
      console.error('[audio] Failed to apply the radio effects settings:', err);
    }
  }

  private builtNodes(): FxNodes | null {
    const { fxInputGain, fxHighpass, fxLowpass, fxSoftener1, fxSoftener2, fxPreCompressor, fxCompressor, fxLimiter, fxWaveshaper, fxMidEQ } = this;
    if (!fxInputGain || !fxHighpass || !fxLowpass || !fxSoftener1 || !fxSoftener2 || !fxPreCompressor
      || !fxCompressor || !fxLimiter || !fxWaveshaper || !fxMidEQ) return null;
    return { fxInputGain, fxHighpass, fxLowpass, fxSoftener1, fxSoftener2, fxPreCompressor, fxCompressor, fxLimiter, fxWaveshaper, fxMidEQ };
  }

  private routeMasterGain(): void {
    const master = playbackLibrary.masterGain();
    const input = this.fxInputGain;
    // A master gain of another context (the library's closed one) cannot feed this chain.
    if (!master || !input || master._KestrinRouted || master.context !== input.context) return;
    try {
      master.disconnect();
    } catch {
      // Nothing was connected.
    }
    try {
      master.connect(input);
      master._KestrinRouted = true;
    } catch (err) {
      console.warn('[audio] Could not route the playback library into the radio effects chain:', err);
    }
  }

  // Nodes are made and connected first and kept only when all of that worked, so a failed build
  // leaves no half chain behind and the next call tries again.
  private build(): void {
    this.retries = 0;
    const context = this.host.audioContext();
    const p = this.params();
    const waveshaper = context.createWaveShaper();
    waveshaper.oversample = '2x';
    const n: FxNodes = {
      fxInputGain: context.createGain(),
      fxHighpass: biquad(context, 'highpass', p.highpassQ),
      fxLowpass: biquad(context, 'lowpass', p.lowpassQ),
      fxSoftener1: biquad(context, 'lowpass', 0.7),
      fxSoftener2: biquad(context, 'highshelf', 0.7),
      fxPreCompressor: context.createDynamicsCompressor(),
      fxCompressor: context.createDynamicsCompressor(),
      fxLimiter: context.createDynamicsCompressor(),
      fxWaveshaper: waveshaper,
      fxMidEQ: biquad(context, 'peaking', 0.7),
    };
    applyParams(n, p, context.currentTime);
    const voiceVolumeNode = context.createGain();
    voiceVolumeNode.gain.value = this.host.voiceLevel();
    const order: AudioNode[] = [
      n.fxInputGain, n.fxHighpass, n.fxLowpass, n.fxSoftener1, n.fxSoftener2, n.fxPreCompressor,
      n.fxCompressor, n.fxLimiter, n.fxWaveshaper, n.fxMidEQ, voiceVolumeNode,
    ];
    for (let i = 0; i + 1 < order.length; i++) order[i].connect(order[i + 1]);

    this.signal.registerWorklet(context);
    const rx = this.signal.createNodes(context, { includeNoise: false });
    const fxOutputGain = context.createGain();
    fxOutputGain.gain.value = 1;
    voiceVolumeNode.connect(rx.highpass);
    rx.volume.connect(fxOutputGain);
    connectOutputBound(context, fxOutputGain);

    const sfxGainNode = context.createGain();
    sfxGainNode.gain.value = this.host.toneLevel();
    sfxGainNode.connect(context.destination);
    const bgAudioGainNode = context.createGain();
    bgAudioGainNode.gain.value = this.host.backgroundLevel();
    bgAudioGainNode.connect(context.destination);

    Object.assign(this, n, { voiceVolumeNode, fxOutputGain, sfxGainNode, bgAudioGainNode });
    this.signal.rxNodes = rx;
    this.routeMasterGain();
    this.radioFXInput = n.fxInputGain;
    this.host.setSpatialInput(n.fxInputGain);
    keepContextRunning(context);
  }
}
