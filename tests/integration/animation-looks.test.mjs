// The judge of recorded endless animations: what a sampled animation passes, and each way a
// console could go wrong fails it, an empty or unmoving recording included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lookFaults } from './lib/animation-looks.mjs';

const PULSE = { period: 2000, min: 0.5, max: 1 };
// The pulse's keyframes (1, 0.5 at half, back to 1) on cubic-bezier(0.4, 0, 0.6, 1), roughly.
const pulseAt = (t, period = 2000, low = 0.5) => {
  const phase = (t % period) / period;
  const half = phase < 0.5 ? phase * 2 : 2 - phase * 2;
  const eased = half * half * (3 - 2 * half);
  return Math.round((1 - (1 - low) * eased) * 1000) / 1000;
};

/** What a page would record: `look(t)` read every 16.7 ms for `ms`, kept at each change. */
function recorded(look, ms = 5200) {
  const series = [];
  for (let t = 0; t < ms; t += 1000 / 60) {
    const value = look(t);
    if (series.length === 0 || series.at(-1)[1] !== value) series.push([t, value]);
  }
  return series;
}
const sampled = (look, every) => (t) => look(Math.floor(t / every) * every);

test('an animation sampled 8 times a period at its look passes', () => {
  assert.deepEqual(lookFaults(recorded(sampled(pulseAt, 250)), PULSE), []);
  const turn = (t) => (Math.floor(t / 125) % 8) * 45;
  assert.deepEqual(lookFaults(recorded(turn, 3200), { period: 1000, min: 0, max: 315, turns: true }), []);
  // A look that a mapping gives: the fill over a 20 % one, from 0 to 1 of its 12.5 %.
  const fill = sampled((t) => Math.round((1 - pulseAt(t, 1000, 0)) * 1000) / 1000, 125);
  assert.deepEqual(lookFaults(recorded(fill, 2700), { period: 1000, min: 0.2, max: 0.3, look: (o) => 1 - 0.8 * (1 - 0.125 * o) }), []);
});

test('each way of getting the look or its cost wrong is named', () => {
  const cases = [
    ['drawn every frame', recorded(pulseAt), /changes a period, not 8/],
    ['sampled twice as often as needed', recorded(sampled(pulseAt, 125)), /16\.0 changes a period/],
    ['held still', recorded(() => 1), /0 periods seen/],
    ['its period shortened', recorded(sampled((t) => pulseAt(t, 1500), 187.5)), /a period of 15\d\d ms, not 2000 ms/],
    ['its low end raised', recorded(sampled((t) => pulseAt(t, 2000, 0.6), 250)), /ranges 0\.600\.\.1\.000, not 0\.5\.\.1/],
    ['its element gone', [[0, 1], [400, null]], /the element is missing/],
  ];
  for (const [what, series, fault] of cases) {
    assert.match(lookFaults(series, PULSE).join('; '), fault, what);
  }
});
