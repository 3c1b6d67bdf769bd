// The server's radio-effects settings, the node settings they give, and the two waveshaper curves.

/** The `radioFx` object of the server's configuration. Absent, null or mistyped keys take defaults. */
export interface RadioFxConfig {
  fxEnabled?: boolean;
  distortionMode?: string;
  inputGain?: number;
  compression?: number;
  highpassFrequency?: number;
  lowpassFrequency?: number;
  midBoost?: number;
  distortion?: number;
  p25Enabled?: boolean;
}

export interface RadioFxParams {
  enabled: boolean;
  classic: boolean;
  inputGain: number;
  highpassFrequency: number;
  highpassQ: number;
  lowpassFrequency: number;
  lowpassQ: number;
  preCompressorThreshold: number;
  preCompressorKnee: number;
  preCompressorRatio: number;
  preCompressorAttack: number;
  preCompressorRelease: number;
  compressorThreshold: number;
  compressorKnee: number;
  compressorRatio: number;
  compressorAttack: number;
  compressorRelease: number;
  limiterThreshold: number;
  limiterKnee: number;
  limiterRatio: number;
  limiterAttack: number;
  limiterRelease: number;
  distortionAmount: number;
  midBoost: number;
  eqFrequency: number;
}

export const CURVE_POINTS = 44100;

export function clamp(x: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, x));
}

// NaN and non-numbers (a "300" text included) take the default; infinities clamp like any number.
function numberSetting(value: unknown, fallback: number, lo: number, hi: number): number {
  const n = typeof value === 'number' && !Number.isNaN(value) ? value : fallback;
  return clamp(n, lo, hi);
}

export function computeRadioFxParams(config: RadioFxConfig | Record<string, unknown> | null | undefined): RadioFxParams {
  const c = (config ?? {}) as Record<string, unknown>;
  const g = numberSetting(c.inputGain, 1.65, 0.5, 4);
  const a = numberSetting(c.compression, 60, 0, 100) / 100;
  const hp = numberSetting(c.highpassFrequency, 250, 80, 8000);
  const lp = numberSetting(c.lowpassFrequency, 3500, 1200, 8000);
  const mb = numberSetting(c.midBoost, 2, -12, 12);
  const d = numberSetting(c.distortion, 30, 0, 100) / 100;
  const mode = typeof c.distortionMode === 'string' ? c.distortionMode : 'classic';
  const classicMode = mode === 'classic';

  const tube: RadioFxParams = {
    enabled: true,
    classic: false,
    inputGain: g,
    highpassFrequency: hp,
    highpassQ: 0.7,
    lowpassFrequency: lp,
    lowpassQ: 0.7,
    preCompressorThreshold: 0,
    preCompressorKnee: 0,
    preCompressorRatio: 1,
    preCompressorAttack: 0.003,
    preCompressorRelease: 0.25,
    compressorThreshold: -30 * a,
    compressorKnee: 0,
    compressorRatio: 1 + 19 * a,
    compressorAttack: 0.0005,
    compressorRelease: 0.03,
    limiterThreshold: -4 * a,
    limiterKnee: 0,
    limiterRatio: 1 + 19 * a,
    limiterAttack: 0.0005,
    limiterRelease: 0.005,
    distortionAmount: d,
    midBoost: mb,
    eqFrequency: 1200,
  };
  // "Off" is not a bypass: tube dynamics stay, with a flat band and no colour or distortion.
  if (c.fxEnabled === false) {
    return { ...tube, enabled: false, classic: classicMode, highpassFrequency: 20, lowpassFrequency: 22050, distortionAmount: 0, midBoost: 0 };
  }
  if (!classicMode) return tube;
  return {
    ...tube,
    classic: true,
    highpassQ: 0.3,
    lowpassQ: 0.5,
    preCompressorThreshold: -24 * a,
    preCompressorKnee: 6,
    preCompressorRatio: 1 + 7 * a,
    compressorThreshold: -18 * a,
    compressorKnee: 4,
    compressorRatio: 1 + 5 * a,
    compressorAttack: 0.003,
    compressorRelease: 0.1,
    limiterThreshold: -3 * a,
    limiterAttack: 0.001,
    limiterRelease: 0.01,
    eqFrequency: 1500,
  };
}

function curveX(r: number): number {
  return (2 * r) / CURVE_POINTS - 1;
}

/** Soft tube saturation blended with the identity by `amount` (0..1); the identity at 0. */
export function createTubeSaturationCurve(amount: number): Float32Array<ArrayBuffer> {
  const t = clamp(Number.isFinite(amount) ? amount : 0, 0, 1);
  const curve = new Float32Array(CURVE_POINTS);
  for (let r = 0; r < CURVE_POINTS; r++) {
    const x = curveX(r);
    const ax = Math.abs(x);
    const s = ax < 0.3 ? x * (1 + 0.35 * x * x) : Math.sign(x) * (0.3 + 0.4 * Math.tanh(5 * (ax - 0.3)));
    curve[r] = x * (1 - t) + s * t;
  }
  return curve;
}

/** The classic radio clipper; at 0 it scales by one third rather than passing unchanged. */
export function createClassicDistortionCurve(amount: number): Float32Array<ArrayBuffer> {
  const t = clamp(Number.isFinite(amount) ? amount : 0, 0, 1);
  const k = 50 * t;
  const curve = new Float32Array(CURVE_POINTS);
  for (let r = 0; r < CURVE_POINTS; r++) {
    const x = curveX(r);
    curve[r] = ((3 + k) * x * 20 * (Math.PI / 180)) / (Math.PI + k * Math.abs(x));
  }
  return curve;
}

export function curveFor(params: RadioFxParams): Float32Array<ArrayBuffer> {
  return params.classic
    ? createClassicDistortionCurve(params.distortionAmount)
    : createTubeSaturationCurve(params.distortionAmount);
}

/** Tube mode: the effects are on and the mode is not classic. */
export function isTubeMode(params: RadioFxParams): boolean {
  return params.enabled && !params.classic;
}
