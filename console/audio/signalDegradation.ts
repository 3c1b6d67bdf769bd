// Signal degradation: a weak signal narrows the band, holds samples and drops out. One stage sits
// behind the voice level on the playback context, one in the microphone chain on the tone context.
// The unit owns both stages, the settings they follow and the contexts the processor is loaded into.
import { playbackLibrary } from './howlerAdapter';
import { SIGNAL_DEGRADATION_PROCESSOR_SOURCE } from './signalDegradationProcessor';
import { clamp } from './radioFx';

export interface SignalDegradationParams {
  highpass: number;
  lowpass: number;
  crushFactor: number;
  dropoutChance: number;
  volume: number;
}

export interface SignalNodes {
  highpass: BiquadFilterNode;
  lowpass: BiquadFilterNode;
  crusherGate: GainNode;
  crusher: AudioWorkletNode | null;
  volume: GainNode;
}

export const PROCESSOR_NAME = 'signal-degradation';
const RAMP_S = 0.15;
const SWAP_FADE_S = 0.008;
const SWAP_DELAY_MS = 12;
// The platform's biquad cannot compute a high-pass as low as the identity's 1 Hz: it amplifies a
// constant input instead of blocking it, and the output drifts further from zero for as long as
// the page is open. The filter never goes below this, far under the voice band.
export const HIGHPASS_FLOOR_HZ = 10;

function highpassFrequency(p: SignalDegradationParams): number {
  return Math.max(p.highpass, HIGHPASS_FLOOR_HZ);
}

export const IDENTITY_SIGNAL: SignalDegradationParams = Object.freeze({
  highpass: 1,
  lowpass: 22050,
  crushFactor: 1,
  dropoutChance: 0,
  volume: 1,
});

const STRENGTH_ROWS: Record<number, SignalDegradationParams> = {
  3: { highpass: 180, lowpass: 3600, crushFactor: 2, dropoutChance: 0.002, volume: 0.95 },
  2: { highpass: 400, lowpass: 2400, crushFactor: 8, dropoutChance: 0.03, volume: 0.65 },
  1: { highpass: 700, lowpass: 1400, crushFactor: 20, dropoutChance: 0.12, volume: 0.2 },
};

function blend(from: SignalDegradationParams, to: SignalDegradationParams, s: number): SignalDegradationParams {
  return {
    highpass: from.highpass + (to.highpass - from.highpass) * s,
    lowpass: from.lowpass + (to.lowpass - from.lowpass) * s,
    crushFactor: from.crushFactor + (to.crushFactor - from.crushFactor) * s,
    dropoutChance: from.dropoutChance + (to.dropoutChance - from.dropoutChance) * s,
    volume: from.volume + (to.volume - from.volume) * s,
  };
}

/** The stage settings for a strength (1..5, used exactly as given) and an intensity (0..100). */
export function computeSignalDegradationParams(enabled: boolean, strength: number, intensity: number): SignalDegradationParams {
  if (!enabled || strength >= 4 || intensity === 0) return { ...IDENTITY_SIGNAL };
  const row = STRENGTH_ROWS[strength];
  const r = intensity / 50;
  if (r <= 1) return row ? blend(IDENTITY_SIGNAL, row, r) : { ...IDENTITY_SIGNAL };
  // A strength between rows has no row of its own; above r = 1 it worsens towards strength 1's row.
  const worse = STRENGTH_ROWS[strength - 1] ?? STRENGTH_ROWS[1];
  const p = blend(row ?? IDENTITY_SIGNAL, worse, Math.min(r - 1, 1));
  return {
    highpass: Math.max(1, p.highpass),
    lowpass: Math.max(200, p.lowpass),
    crushFactor: Math.max(1, p.crushFactor),
    dropoutChance: clamp(p.dropoutChance, 0, 0.5),
    volume: Math.max(0.05, p.volume),
  };
}

function crusherMessage(p: SignalDegradationParams) {
  return { crushFactor: p.crushFactor, dropoutChance: p.dropoutChance };
}

function makeCrusher(context: BaseAudioContext, p: SignalDegradationParams): AudioWorkletNode {
  const crusher = new AudioWorkletNode(context, PROCESSOR_NAME, { numberOfInputs: 1, numberOfOutputs: 1 });
  crusher.port.postMessage(crusherMessage(p));
  return crusher;
}

/** What the stages need of the engine: the contexts they run on, as the engine holds them. */
export interface SignalHost {
  /** The playback context, or null before there is one. */
  playbackContext(): BaseAudioContext | null;
  /** The tone context the microphone chain runs on, or null before there is one. */
  toneContext(): BaseAudioContext | null;
}

export class SignalDegradation {
  strength = 5;
  enabled = true;
  intensity = 25;
  readonly workletContexts = new WeakSet<BaseAudioContext>();
  readonly pendingWorkletContexts = new WeakSet<BaseAudioContext>();
  /** The stage behind the voice level on the playback context. */
  rxNodes: SignalNodes | null = null;
  /** The stage in the microphone chain on the tone context. */
  micNodes: SignalNodes | null = null;

  constructor(private readonly host: SignalHost) {}

  params(): SignalDegradationParams {
    return computeSignalDegradationParams(this.enabled, this.strength, this.intensity);
  }

  setStrength(value: number | string): void {
    const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
    const strength = clamp(typeof n === 'number' && !Number.isNaN(n) ? n : 5, 1, 5);
    if (strength === this.strength) return;
    this.strength = strength;
    this.apply();
  }

  setEnabled(enabled: unknown): void {
    this.enabled = Boolean(enabled);
    this.apply();
  }

  setIntensity(value: number): void {
    if (typeof value !== 'number' || Number.isNaN(value)) {
      console.warn('[signal] Ignoring a signal degradation intensity that is not a number:', value);
      return;
    }
    this.intensity = clamp(value, 0, 100);
    this.apply();
  }

  /** One stage, connected inside: highpass -> lowpass -> gate -> (crusher) -> volume. */
  createNodes(context: BaseAudioContext, _options: { includeNoise?: boolean } = {}): SignalNodes {
    const p = this.params();
    const highpass = context.createBiquadFilter();
    highpass.type = 'highpass';
    highpass.frequency.value = highpassFrequency(p);
    highpass.Q.value = 0.7;
    const lowpass = context.createBiquadFilter();
    lowpass.type = 'lowpass';
    lowpass.frequency.value = Math.min(p.lowpass, context.sampleRate / 2);
    lowpass.Q.value = 0.7;
    const crusherGate = context.createGain();
    crusherGate.gain.value = 1;
    const volume = context.createGain();
    volume.gain.value = p.volume;
    let crusher: AudioWorkletNode | null = null;
    if (this.workletContexts.has(context)) {
      try {
        crusher = makeCrusher(context, p);
      } catch (err) {
        console.warn('[signal] Could not create the crusher, the stage runs without it:', err);
        crusher = null;
      }
    }
    highpass.connect(lowpass);
    lowpass.connect(crusherGate);
    if (crusher) {
      crusherGate.connect(crusher);
      crusher.connect(volume);
    } else {
      crusherGate.connect(volume);
    }
    return { highpass, lowpass, crusherGate, crusher, volume };
  }

  /** Loads the processor into a context once; a refused load leaves the context free to try again. */
  registerWorklet(context: BaseAudioContext | null | undefined): void {
    if (!context) return;
    const worklet = (context as { audioWorklet?: AudioWorklet }).audioWorklet;
    if (!worklet || typeof worklet.addModule !== 'function') return;
    if (this.workletContexts.has(context) || this.pendingWorkletContexts.has(context)) return;
    this.pendingWorkletContexts.add(context);
    let url: string;
    try {
      url = URL.createObjectURL(new Blob([SIGNAL_DEGRADATION_PROCESSOR_SOURCE], { type: 'application/javascript' }));
    } catch (err) {
      this.pendingWorkletContexts.delete(context);
      console.warn('[signal] AudioWorklet registration failed:', err);
      return;
    }
    worklet.addModule(url).then(
      () => {
        URL.revokeObjectURL(url);
        this.pendingWorkletContexts.delete(context);
        this.workletContexts.add(context);
        console.log('[signal] AudioWorklet registered');
        if (context === playbackLibrary.context()) this.wireCrusherIntoRx(context);
      },
      (err: unknown) => {
        URL.revokeObjectURL(url);
        this.pendingWorkletContexts.delete(context);
        console.warn('[signal] AudioWorklet registration failed:', err);
      },
    );
  }

  // The RX stage was built before the processor existed: fade its gate out, put the crusher in,
  // and fade back in, so a running chain does not click.
  private wireCrusherIntoRx(context: BaseAudioContext): void {
    const nodes = this.rxNodes;
    if (!nodes || nodes.crusher) return;
    try {
      const crusher = makeCrusher(context, this.params());
      nodes.crusher = crusher;
      const gate = nodes.crusherGate.gain;
      const t = context.currentTime;
      gate.cancelScheduledValues(t);
      gate.setValueAtTime(gate.value, t);
      gate.linearRampToValueAtTime(0, t + SWAP_FADE_S);
      setTimeout(() => {
        if (this.rxNodes !== nodes || nodes.crusher !== crusher) return;
        try {
          nodes.crusherGate.disconnect(nodes.volume);
          nodes.crusherGate.connect(crusher);
          crusher.connect(nodes.volume);
          const now = context.currentTime;
          gate.cancelScheduledValues(now);
          gate.setValueAtTime(gate.value, now);
          gate.linearRampToValueAtTime(1, now + SWAP_FADE_S);
          console.log('[signal] Crusher wired into RX chain (post-registration, clean swap)');
        } catch (err) {
          console.warn('[signal] Failed to complete crusher clean-swap:', err);
        }
      }, SWAP_DELAY_MS);
    } catch (err) {
      console.warn('[signal] Failed to wire crusher post-registration:', err);
    }
  }

  /** Ramps both stages to the current settings. */
  apply(): void {
    const p = this.params();
    const playback = this.host.playbackContext();
    const tone = this.host.toneContext();
    try {
      if (this.rxNodes && playback) rampStage(this.rxNodes, playback, p);
      if (this.micNodes && tone) rampStage(this.micNodes, tone, p);
    } catch (err) {
      console.warn('[signal] Failed to apply signal degradation:', err);
    }
  }
}

function rampStage(nodes: SignalNodes, context: BaseAudioContext, p: SignalDegradationParams): void {
  const end = context.currentTime + RAMP_S;
  const targets: Array<[AudioParam, number]> = [
    [nodes.highpass.frequency, highpassFrequency(p)],
    [nodes.lowpass.frequency, Math.min(p.lowpass, context.sampleRate / 2)],
    [nodes.volume.gain, p.volume],
  ];
  for (const [param, value] of targets) {
    param.cancelScheduledValues(context.currentTime);
    param.setValueAtTime(param.value, context.currentTime);
    param.linearRampToValueAtTime(value, end);
  }
  nodes.crusher?.port.postMessage(crusherMessage(p));
}
