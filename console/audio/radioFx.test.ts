import { describe, expect, it } from 'vitest';
import {
  computeRadioFxParams,
  createClassicDistortionCurve,
  createTubeSaturationCurve,
  CURVE_POINTS,
  type RadioFxParams,
} from './radioFx';

// The three columns of the settings table, at compression 60 (a = 0.6) and distortion 30.
const classicDefaults: RadioFxParams = {
  enabled: true,
  classic: true,
  inputGain: 1.65,
  highpassFrequency: 250,
  highpassQ: 0.3,
  lowpassFrequency: 3500,
  lowpassQ: 0.5,
  preCompressorThreshold: -14.4,
  preCompressorKnee: 6,
  preCompressorRatio: 5.2,
  preCompressorAttack: 0.003,
  preCompressorRelease: 0.25,
  compressorThreshold: -10.8,
  compressorKnee: 4,
  compressorRatio: 4,
  compressorAttack: 0.003,
  compressorRelease: 0.1,
  limiterThreshold: -1.8,
  limiterKnee: 0,
  limiterRatio: 12.4,
  limiterAttack: 0.001,
  limiterRelease: 0.01,
  distortionAmount: 0.3,
  midBoost: 2,
  eqFrequency: 1500,
};

const tubeDefaults: RadioFxParams = {
  ...classicDefaults,
  classic: false,
  highpassQ: 0.7,
  lowpassQ: 0.7,
  preCompressorThreshold: 0,
  preCompressorKnee: 0,
  preCompressorRatio: 1,
  compressorThreshold: -18,
  compressorKnee: 0,
  compressorRatio: 12.4,
  compressorAttack: 0.0005,
  compressorRelease: 0.03,
  limiterThreshold: -2.4,
  limiterRatio: 12.4,
  limiterAttack: 0.0005,
  limiterRelease: 0.005,
  eqFrequency: 1200,
};

const offDefaults: RadioFxParams = {
  ...tubeDefaults,
  enabled: false,
  classic: true,
  highpassFrequency: 20,
  lowpassFrequency: 22050,
  distortionAmount: 0,
  midBoost: 0,
};

function close(actual: RadioFxParams, expected: RadioFxParams) {
  for (const [key, value] of Object.entries(expected)) {
    const got = actual[key as keyof RadioFxParams];
    if (typeof value === 'number') expect(got, key).toBeCloseTo(value, 9);
    else expect(got, key).toBe(value);
  }
}

describe('computeRadioFxParams', () => {
  it.each([
    ['an empty config: classic', {}, classicDefaults],
    ['no config at all', undefined, classicDefaults],
    ['distortionMode "classic"', { distortionMode: 'classic' }, classicDefaults],
    ['distortionMode "tube"', { distortionMode: 'tube' }, tubeDefaults],
    ['any other mode text is tube', { distortionMode: 'warm' }, tubeDefaults],
    ['fxEnabled false, mode absent', { fxEnabled: false }, offDefaults],
    ['fxEnabled false in tube mode', { fxEnabled: false, distortionMode: 'tube' }, { ...offDefaults, classic: false }],
    ['only false turns the voicing off', { fxEnabled: 0 }, classicDefaults],
  ])('%s', (_name, config, expected) => {
    close(computeRadioFxParams(config as Record<string, unknown> | undefined), expected);
  });

  it('follows every number of the config in each column', () => {
    const config = { inputGain: 2, compression: 50, highpassFrequency: 400, lowpassFrequency: 3000, midBoost: 6, distortion: 80 };
    const a = 0.5;
    close(computeRadioFxParams(config), {
      ...classicDefaults,
      inputGain: 2,
      highpassFrequency: 400,
      lowpassFrequency: 3000,
      preCompressorThreshold: -24 * a,
      preCompressorRatio: 1 + 7 * a,
      compressorThreshold: -18 * a,
      compressorRatio: 1 + 5 * a,
      limiterThreshold: -3 * a,
      limiterRatio: 1 + 19 * a,
      distortionAmount: 0.8,
      midBoost: 6,
    });
    close(computeRadioFxParams({ ...config, distortionMode: 'tube' }), {
      ...tubeDefaults,
      inputGain: 2,
      highpassFrequency: 400,
      lowpassFrequency: 3000,
      compressorThreshold: -30 * a,
      compressorRatio: 1 + 19 * a,
      limiterThreshold: -4 * a,
      limiterRatio: 1 + 19 * a,
      distortionAmount: 0.8,
      midBoost: 6,
    });
    // Off keeps the input gain and the compression, and drops band, colour and distortion.
    close(computeRadioFxParams({ ...config, fxEnabled: false }), {
      ...offDefaults,
      inputGain: 2,
      compressorThreshold: -30 * a,
      compressorRatio: 1 + 19 * a,
      limiterThreshold: -4 * a,
      limiterRatio: 1 + 19 * a,
    });
  });

  it.each([
    ['inputGain 10', { inputGain: 10 }, 'inputGain', 4],
    ['inputGain 0.1', { inputGain: 0.1 }, 'inputGain', 0.5],
    ['highpassFrequency 20', { highpassFrequency: 20 }, 'highpassFrequency', 80],
    ['highpassFrequency 9000', { highpassFrequency: 9000 }, 'highpassFrequency', 8000],
    ['lowpassFrequency 10000', { lowpassFrequency: 10000 }, 'lowpassFrequency', 8000],
    ['lowpassFrequency 100', { lowpassFrequency: 100 }, 'lowpassFrequency', 1200],
    ['midBoost -20', { midBoost: -20 }, 'midBoost', -12],
    ['midBoost 40', { midBoost: 40 }, 'midBoost', 12],
    ['compression 150', { compression: 150 }, 'compressorRatio', 6],
    ['compression -5', { compression: -5 }, 'preCompressorRatio', 1],
    ['distortion 250', { distortion: 250 }, 'distortionAmount', 1],
    ['distortion -1', { distortion: -1 }, 'distortionAmount', 0],
    ['an infinite gain', { inputGain: Infinity }, 'inputGain', 4],
  ])('clamps %s', (_name, config, field, value) => {
    expect(computeRadioFxParams(config)[field as keyof RadioFxParams]).toBeCloseTo(value as number, 9);
  });

  it.each([
    ['numbers written as text', { inputGain: '3', highpassFrequency: '600', lowpassFrequency: '2000', distortion: '90' }],
    ['NaN everywhere', { inputGain: NaN, compression: NaN, highpassFrequency: NaN, lowpassFrequency: NaN, midBoost: NaN, distortion: NaN }],
    ['nulls everywhere', { fxEnabled: null, distortionMode: null, inputGain: null, compression: null, highpassFrequency: null, lowpassFrequency: null, midBoost: null, distortion: null }],
    ['objects and lists', { inputGain: {}, compression: [], distortionMode: 5, fxEnabled: 'false' }],
  ])('%s take the defaults', (_name, config) => {
    close(computeRadioFxParams(config as Record<string, unknown>), classicDefaults);
  });
});

describe('waveshaper curves', () => {
  const x = (r: number) => (2 * r) / CURVE_POINTS - 1;
  const points = [0, 5000, 13000, 22050, 30000, 44099];

  it('are 44100 points from x = -1 to just below 1', () => {
    expect(createTubeSaturationCurve(0.5)).toHaveLength(44100);
    expect(createClassicDistortionCurve(0.5)).toHaveLength(44100);
  });

  it.each(points)('the tube curve at 0 is the identity (point %i)', (r) => {
    expect(createTubeSaturationCurve(0)[r]).toBeCloseTo(x(r), 6);
  });

  it.each(points)('the classic curve at 0 is one third (point %i)', (r) => {
    expect(createClassicDistortionCurve(0)[r]).toBeCloseTo(x(r) / 3, 6);
  });

  it.each([
    [0, -0.3 - 0.4 * Math.tanh(3.5)],
    [22050, 0],
    [22050 + 2205, 0.1 * (1 + 0.35 * 0.01)],
  ])('the full tube curve at point %i', (r, value) => {
    expect(createTubeSaturationCurve(1)[r]).toBeCloseTo(value, 5);
  });

  it('the full classic curve reaches about 0.348 at |x| = 1 and is odd', () => {
    const curve = createClassicDistortionCurve(1);
    expect(Math.abs(curve[0])).toBeCloseTo((53 * 20 * (Math.PI / 180)) / (Math.PI + 50), 6);
    expect(Math.abs(curve[0])).toBeCloseTo(0.348, 3);
    expect(curve[22050 + 4410]).toBeCloseTo(-curve[22050 - 4410], 6);
  });

  it('more distortion bends the classic curve further from a straight line', () => {
    const bend = (amount: number) => {
      const c = createClassicDistortionCurve(amount);
      return c[22050 + 441] / 0.02 / (c[44099] / 1);
    };
    expect(bend(1)).toBeGreaterThan(bend(0.3));
    expect(bend(0.3)).toBeGreaterThan(bend(0) + 0.5);
  });
});
