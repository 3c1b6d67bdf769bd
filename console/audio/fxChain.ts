// The radio effects chain on the playback context, and the routing of the library's master output
// into it: input gain, band, softeners, three dynamics stages, waveshaper, mid peak, voice level,
// signal degradation, output, and a bound on the output before the destination.
import type { AudioManager } from './AudioManager';
import { keepContextRunning } from './audioContexts';
import { playbackLibrary } from './howlerAdapter';
import { clamp, curveFor, isTubeMode, type RadioFxParams } from './radioFx';
import { createSignalDegradationNodes, registerSignalWorklet } from './signalDegradation';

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

function routeMasterGain(engine: AudioManager): void {
  const master = playbackLibrary.masterGain();
  const input = engine.fxInputGain;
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

function builtNodes(engine: AudioManager): FxNodes | null {
  const e = engine;
  if (!e.fxInputGain || !e.fxHighpass || !e.fxLowpass || !e.fxSoftener1 || !e.fxSoftener2 || !e.fxPreCompressor
    || !e.fxCompressor || !e.fxLimiter || !e.fxWaveshaper || !e.fxMidEQ) return null;
  return {
    fxInputGain: e.fxInputGain, fxHighpass: e.fxHighpass, fxLowpass: e.fxLowpass, fxSoftener1: e.fxSoftener1,
    fxSoftener2: e.fxSoftener2, fxPreCompressor: e.fxPreCompressor, fxCompressor: e.fxCompressor,
    fxLimiter: e.fxLimiter, fxWaveshaper: e.fxWaveshaper, fxMidEQ: e.fxMidEQ,
  };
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

// Nodes are made and connected first and kept only when all of that worked, so a failed build
// leaves no half chain behind and the next call tries again.
function buildChain(engine: AudioManager): void {
  engine._fxChainRetries = 0;
  const context = engine.getAudioContext();
  const p = engine.computeRadioFxParams();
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
  voiceVolumeNode.gain.value = engine._masterVolume;
  const order: AudioNode[] = [
    n.fxInputGain, n.fxHighpass, n.fxLowpass, n.fxSoftener1, n.fxSoftener2, n.fxPreCompressor,
    n.fxCompressor, n.fxLimiter, n.fxWaveshaper, n.fxMidEQ, voiceVolumeNode,
  ];
  for (let i = 0; i + 1 < order.length; i++) order[i].connect(order[i + 1]);

  registerSignalWorklet(engine, context);
  const rx = createSignalDegradationNodes(engine, context, { includeNoise: false });
  const fxOutputGain = context.createGain();
  fxOutputGain.gain.value = 1;
  voiceVolumeNode.connect(rx.highpass);
  rx.volume.connect(fxOutputGain);
  connectOutputBound(context, fxOutputGain);

  const sfxGainNode = context.createGain();
  sfxGainNode.gain.value = engine._toneVolume;
  sfxGainNode.connect(context.destination);
  const bgAudioGainNode = context.createGain();
  bgAudioGainNode.gain.value = clamp((engine._rawToneVolume / 100) * engine._voiceMultiplier, 0, 1);
  bgAudioGainNode.connect(context.destination);

  Object.assign(engine, n, { voiceVolumeNode, fxOutputGain, sfxGainNode, bgAudioGainNode, _rxSignalNodes: rx });
  routeMasterGain(engine);
  engine.radioFXInput = n.fxInputGain;
  engine._audio3dManager?.setRadioFXInput(n.fxInputGain);
  keepContextRunning(context);
}

/** Builds the chain on the playback context, or routes a new master gain into the built one. */
export function ensureFXChain(engine: AudioManager): void {
  if (engine.fxInputGain) {
    routeMasterGain(engine);
    return;
  }
  if (!playbackLibrary.context()) {
    if (engine._fxChainRetries < MAX_RETRIES) {
      engine._fxChainRetries += 1;
      setTimeout(() => engine.ensureFXChain(), RETRY_MS);
    } else {
      console.warn('[audio] Playback library context not available after 50 retries (5s); the radio effects chain is not built');
    }
    return;
  }
  try {
    buildChain(engine);
  } catch (err) {
    console.error('[audio] Failed to build the radio effects chain:', err);
  }
}

/** Stores the server's settings and re-sets a built chain in place. */
export function setRadioFxConfig(engine: AudioManager, config: unknown): void {
  if (config === undefined || config === null) {
    engine.radioFxConfig = {};
  } else if (typeof config !== 'object' || Array.isArray(config)) {
    console.warn('[audio] Ignoring radio effects settings that are not an object:', config);
    engine.radioFxConfig = {};
  } else {
    engine.radioFxConfig = { ...(config as Record<string, unknown>) };
  }
  const nodes = builtNodes(engine);
  if (!nodes) return;
  try {
    applyParams(nodes, engine.computeRadioFxParams(), nodes.fxInputGain.context.currentTime);
  } catch (err) {
    console.error('[audio] Failed to apply the radio effects settings:', err);
  }
}
