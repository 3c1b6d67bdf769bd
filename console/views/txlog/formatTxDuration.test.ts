import { describe, expect, test } from 'vitest';
import { formatTxDuration } from './formatTxDuration';

describe('formatTxDuration', () => {
  const now = 10_000_000;
  test.each([
    ['a second ago, live', now - 1000, null, '1s'],
    ['just started', now, null, '0s'],
    ['under a minute', now - 59_999, null, '59s'],
    ['a whole minute', now - 60_000, null, '1:00'],
    ['seconds padded', now - 65_000, null, '1:05'],
    ['twelve minutes', now - 720_000, null, '12:00'],
    ['ended: its own length, not the clock', now - 100_000, now - 97_500, '2s'],
    ['an end before the start', now, now - 5000, '0s'],
    ['a start in the future', now + 3000, null, '0s'],
  ])('%s', (_name, start, end, text) => {
    expect(formatTxDuration(start, end, now)).toBe(text);
  });
});
