// The window helpers on their own, no page: a window worked out from two times that comes out
// empty, inverted or outside its list makes the check over it fail with the figures.
import { expect, test } from '@playwright/test';
import { between, firstIndex, lastIndex, max, mean, median, min, peak, rms, tail, timeline } from './windows.mjs';

const levels = [0.0001, 0.02, 0.03, 0.02, 0.0001];

test('a window between two indices is what lies between them, and anything else throws with its figures', () => {
  expect(between(levels, 1, 4, 'the loop')).toEqual([0.02, 0.03, 0.02]);
  expect(Array.from(between(Float32Array.of(1, 2, 3), 0, 1, 'samples'))).toEqual([1]);
  expect(tail(levels, 3, 'after the stop')).toEqual([0.02, 0.0001]);
  const bad = [
    { from: 2, to: 2, message: 'before the loop: window [2, 2) of 5 entries is empty' },
    { from: 3, to: 1, message: 'before the loop: window [3, 1) of 5 entries is inverted' },
    { from: 0, to: -1, message: 'before the loop: window [0, -1) of 5 entries is inverted' },
    { from: -1, to: 2, message: 'before the loop: window [-1, 2) of 5 entries reaches outside them' },
    { from: 3, to: 6, message: 'before the loop: window [3, 6) of 5 entries reaches outside them' },
    { from: 0.5, to: 2, message: 'before the loop: window [0.5, 2) of 5 entries has a bound that is not a whole index' },
    { from: 0, to: NaN, message: 'before the loop: window [0, NaN) of 5 entries has a bound that is not a whole index' },
  ];
  for (const { from, to, message } of bad) expect(() => between(levels, from, to, 'before the loop'), `[${from}, ${to})`).toThrow(message);
  expect(() => tail(levels, 5, 'after the stop')).toThrow('after the stop: window [5, 5) of 5 entries is empty');
});

test('a source that starts within the first block leaves no block before it: the check fails instead of passing', () => {
  // 50 ms blocks from 10.0 s; the source started 20 ms after the request.
  const { at, window } = timeline(10, 0.05);
  const sourceOn = 10.02;
  // The old arithmetic: slice(0, at - 1) is slice(0, -1), every block but the last, the loop included.
  expect(levels.slice(0, at(sourceOn) - 1)).toHaveLength(4);
  // Floored at 0, an empty window whose Math.max is -Infinity, under every bound.
  expect(Math.max(...levels.slice(0, Math.max(0, at(sourceOn) - 1)))).toBeLessThan(0.0005);
  expect(() => max(window(levels, 10, sourceOn - 0.05, 'before the loop'), 'levels before the loop')).toThrow(
    'before the loop: window [0, -1) of 5 entries is inverted, from 10.0000 s to 9.9700 s at 0.05 s an entry from 10.0000 s',
  );
  expect(() => window(levels, 10, sourceOn, 'before the loop')).toThrow('before the loop: window [0, 0) of 5 entries is empty');
  expect(window(levels, 10.05, 10.2, 'the loop')).toEqual([0.02, 0.03, 0.02]);
  // A time on a block's edge belongs to the block it starts, whatever the rounding of its sum.
  expect([at(10), at(10.05), at(10.15), at(10.2499)]).toEqual([0, 1, 3, 4]);
});

test('figures over a list throw on an empty one instead of giving what passes every bound', () => {
  const figures = { max, min, mean, rms, peak, median };
  expect(Object.fromEntries(Object.entries(figures).map(([name, f]) => [name, f([3, -4, 1], 'three')]))).toEqual({
    max: 3,
    min: -4,
    mean: 0,
    rms: Math.sqrt(26 / 3),
    peak: 4,
    median: 1,
  });
  expect(median([1, 2, 3, 10], 'four')).toBe(2.5);
  expect(rms(Float32Array.of(0.5, -0.5), 'samples')).toBe(0.5);
  for (const [name, f] of Object.entries(figures)) expect(() => f([], 'the siren'), name).toThrow('the siren: no values to take it over');
  expect(() => max(new Float32Array(0), 'samples before the loop')).toThrow('samples before the loop: no values to take it over');
});

test('the first or last entry that holds is found, and none found throws instead of giving -1', () => {
  expect(firstIndex(levels, (l) => l > 0.01, 'the onset')).toBe(1);
  expect(lastIndex(levels, (l) => l > 0.01, 'the end')).toBe(3);
  expect(() => firstIndex(levels, (l) => l > 1, 'an end burst after the stop')).toThrow('an end burst after the stop: none of 5 entries');
  expect(() => lastIndex([], () => true, 'the end')).toThrow('the end: none of 0 entries');
});
