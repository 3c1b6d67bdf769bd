import { describe, expect, it } from 'vitest';
import { requestTimeLimitMs as coreLimit } from '../core/wire/http';
import { requestTimeLimitMs as engineLimit } from './timedFetch';

describe('the audio engine request time limit', () => {
  it("is the console core's, which it keeps a copy of", () => {
    expect(engineLimit).toBe(coreLimit);
  });
});
