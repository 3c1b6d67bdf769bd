import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { sampledTime, sampleInterval, startAnimationClock } from './animationClock';

/** A page with a timeline that follows the fake timers, and the animations it lists. */
function fakePage() {
  const start = Date.now();
  const listeners = new Map<string, () => void>();
  const animations: FakeAnimation[] = [];
  const doc = {
    timeline: {
      get currentTime() {
        return Date.now() - start;
      },
    },
    getAnimations: () => animations,
    addEventListener: (type: string, listener: () => void) => listeners.set(type, listener),
    removeEventListener: (type: string) => listeners.delete(type),
    defaultView: { setTimeout, clearTimeout },
  };
  return {
    doc: doc as unknown as Document,
    animations,
    now: () => doc.timeline.currentTime,
    startAnimation: () => listeners.get('animationstart')?.(),
    listening: () => listeners.has('animationstart'),
  };
}

class FakeAnimation {
  playState: AnimationPlayState = 'paused';
  playbackRate = 1;
  currentTime: number | null = 0;
  effect;
  /** [timeline time, own time] at each change the clock made. */
  moves: [number, number][] = [];
  constructor(
    private readonly page: ReturnType<typeof fakePage>,
    duration: number,
    { direction = 'normal', iterations = Infinity }: { direction?: PlaybackDirection; iterations?: number } = {},
  ) {
    this.effect = { getComputedTiming: () => ({ iterations }), getTiming: () => ({ duration, direction }) };
    return new Proxy(this, {
      set: (target, key, value) => {
        if (key === 'currentTime' && value !== target.currentTime) target.moves.push([page.now(), value]);
        return Reflect.set(target, key, value);
      },
    });
  }
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('animation clock', () => {
  test.each([
    [2000, 'normal', 250],
    [1500, 'normal', 187.5],
    [500, 'alternate', 125],
    [500, 'alternate-reverse', 125],
  ] as const)('an animation of %i ms (%s) is sampled every %f ms', (duration, direction, interval) => {
    expect(sampleInterval({ duration, direction })).toBe(interval);
  });

  test('samples each paused endless animation 8 times a period, at its own phase, on the shared grid', () => {
    const page = fakePage();
    const stop = startAnimationClock(page.doc);
    vi.advanceTimersByTime(310);
    // Seen 310 ms into the timeline, at its own start.
    const pulse = new FakeAnimation(page, 2000);
    page.animations.push(pulse);
    page.startAnimation();
    vi.advanceTimersByTime(2000);
    // The clock moves it at the timeline's multiples of 250 ms, by whole samples of its own time.
    expect(pulse.moves).toEqual([250, 500, 750, 1000, 1250, 1500, 1750, 2000].map((t) => [t + 250, t]));
    stop();
  });

  test('animations of one period started apart change in the same frames', () => {
    const page = fakePage();
    const stop = startAnimationClock(page.doc);
    const first = new FakeAnimation(page, 1000);
    page.animations.push(first);
    page.startAnimation();
    vi.advanceTimersByTime(440);
    const second = new FakeAnimation(page, 1000);
    page.animations.push(second);
    page.startAnimation();
    vi.advanceTimersByTime(1000);
    const changeTimes = (a: FakeAnimation) => a.moves.map(([at]) => at).filter((at) => at > 440);
    expect(changeTimes(second).length).toBeGreaterThanOrEqual(7);
    expect(changeTimes(second).every((at) => changeTimes(first).includes(at))).toBe(true);
    stop();
  });

  test('leaves alone an animation that plays, one stopped at a zero rate and one that ends', () => {
    const page = fakePage();
    const playing = Object.assign(new FakeAnimation(page, 1000), { playState: 'running' as const });
    const stopped = Object.assign(new FakeAnimation(page, 1000), { playbackRate: 0 });
    const finite = new FakeAnimation(page, 1000, { iterations: 1 });
    page.animations.push(playing, stopped, finite);
    const stop = startAnimationClock(page.doc);
    vi.advanceTimersByTime(3000);
    expect([playing.moves, stopped.moves, finite.moves]).toEqual([[], [], []]);
    stop();
  });

  test('sleeps while nothing endless is shown and wakes when an animation starts', () => {
    const page = fakePage();
    const stop = startAnimationClock(page.doc);
    vi.advanceTimersByTime(1000);
    expect(vi.getTimerCount()).toBe(0);
    const spin = new FakeAnimation(page, 1000);
    page.animations.push(spin);
    page.startAnimation();
    vi.advanceTimersByTime(1000);
    expect(spin.moves.length).toBeGreaterThanOrEqual(7);
    // Its class went: the clock stops with it.
    page.animations.length = 0;
    vi.advanceTimersByTime(500);
    expect(vi.getTimerCount()).toBe(0);
    stop();
    expect(page.listening()).toBe(false);
  });

  test('a timer that fires a little early or late takes the sample it was set for', () => {
    // Seen at 310 ms at its own time 0: its samples are due at multiples of 250 ms.
    expect(sampledTime(497, 310, 0, 250)).toBe(250);
    expect(sampledTime(512, 310, 0, 250)).toBe(250);
    expect(sampledTime(745, 310, 0, 250)).toBe(250);
    expect(sampledTime(748, 310, 0, 250)).toBe(500);
  });

  test('does nothing where the page lists no animations', () => {
    expect(() => startAnimationClock({} as Document)()).not.toThrow();
  });
});
