import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { requestTimeLimitMs } from './timedFetch';

// The library as far as loading goes: a sound stays loading until the test says how it ended.
const made: FakeHowl[] = [];
class FakeHowl {
  state_: 'loading' | 'loaded' | 'unloaded' = 'loading';
  unloads = 0;
  constructor(readonly options: { src: string[]; onload?: () => void; onloaderror?: (id: number | null, error: unknown) => void }) {
    made.push(this);
  }
  state() {
    return this.state_;
  }
  loaded() {
    this.state_ = 'loaded';
    this.options.onload?.();
  }
  unload() {
    this.unloads += 1;
    this.state_ = 'unloaded';
    return null;
  }
}
vi.mock('howler', () => ({ Howl: FakeHowl, Howler: {} }));

const { playbackLibrary } = await import('./howlerAdapter');

describe('sound files under the time limit', () => {
  let warnings: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    made.length = 0;
    warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('a file that never arrives fails after the limit with a log line and is dropped; the next sound of it asks again', () => {
    playbackLibrary.createSound({ src: ['/radios/siren.wav'], volume: 1 });
    vi.advanceTimersByTime(requestTimeLimitMs - 1);
    expect(warnings).not.toHaveBeenCalled();
    expect(made[0].state()).toBe('loading');
    vi.advanceTimersByTime(1);
    expect(warnings.mock.calls).toEqual([[`[audio] Sound file failed to load: /radios/siren.wav (no answer within ${requestTimeLimitMs} ms)`]]);
    // Dropped, so a late answer cannot start it.
    expect(made[0].state()).toBe('unloaded');
    playbackLibrary.createSound({ src: ['/radios/siren.wav'], volume: 1 });
    expect(made).toHaveLength(2);
    expect(made[1].state()).toBe('loading');
  });

  it.each([
    { what: 'a file that loads in time', end: (h: FakeHowl) => h.loaded(), lines: [] as string[][] },
    {
      what: 'a file the server refuses',
      end: (h: FakeHowl) => h.options.onloaderror?.(null, 'Failed loading audio file with status: 404.'),
      lines: [['[audio] Sound file failed to load: /radios/siren.wav (Failed loading audio file with status: 404.)']],
    },
  ])('$what is not failed again by the limit', ({ end, lines }) => {
    playbackLibrary.createSound({ src: ['/radios/siren.wav'], volume: 1 });
    end(made[0]);
    vi.advanceTimersByTime(2 * requestTimeLimitMs);
    expect(warnings.mock.calls).toEqual(lines);
    expect(made[0].unloads).toBe(0);
  });
});
