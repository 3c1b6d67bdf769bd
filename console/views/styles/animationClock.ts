// Moves the console's endless animations (the talking, live and capture dots, the push-to-talk
// glow, a panic's flash, an alert's pulse, the spinners), which the stylesheet declares paused.
// A running CSS animation wakes the engine for every frame, and on a machine without a GPU each
// frame drawn costs more than the rest of the console. Here each is sampled 8 times a period and
// keeps its keyframes, period and phase; the samples of all of them fall on one grid of the page's
// timeline, so animations of the same period change in the same frames.

export const SAMPLES_PER_PERIOD = 8;
// A timer that fires a little early still takes the sample it was set for.
const EARLY_MS = 4;

const isEndless = (animation: Animation) => animation.effect?.getComputedTiming().iterations === Infinity;

/** The time between two samples of an endless animation: an alternating one repeats after two iterations. */
export function sampleInterval(timing: EffectTiming): number {
  const iteration = typeof timing.duration === 'number' ? timing.duration : 0;
  const alternates = timing.direction === 'alternate' || timing.direction === 'alternate-reverse';
  return ((alternates ? 2 : 1) * iteration) / SAMPLES_PER_PERIOD;
}

/**
 * Where an animation first seen `seenAt` ms into the timeline, at its own time `ownTime` then,
 * stands at `now`: its own time, taken at the last grid point of `interval` and held there.
 */
export function sampledTime(now: number, seenAt: number, ownTime: number, interval: number): number {
  const originIndex = Math.round((seenAt - ownTime) / interval);
  const index = Math.floor((now + EARLY_MS) / interval);
  return Math.max(0, (index - originIndex) * interval);
}

/** The grid point after `now` at which an animation sampled every `interval` changes next. */
export function nextSampleAt(now: number, interval: number): number {
  return (Math.floor((now + EARLY_MS) / interval) + 1) * interval;
}

/**
 * Starts the clock on `doc` and returns its stop. Only paused animations move: one that plays
 * runs by itself, and one given a zero rate has been stopped on purpose (a still picture).
 */
export function startAnimationClock(doc: Document = document): () => void {
  if (typeof doc.getAnimations !== 'function' || !doc.timeline) return () => {};
  const view = doc.defaultView ?? window;
  const firstSeen = new WeakMap<Animation, { at: number; ownTime: number }>();
  let timer: number | undefined;

  const tick = () => {
    timer = undefined;
    const now = Number(doc.timeline.currentTime ?? 0);
    let next = Infinity;
    for (const animation of doc.getAnimations()) {
      try {
        if (animation.playState !== 'paused' || animation.playbackRate === 0 || !isEndless(animation)) continue;
        const interval = sampleInterval(animation.effect!.getTiming());
        if (!(interval > 0)) continue;
        if (!firstSeen.has(animation)) firstSeen.set(animation, { at: now, ownTime: Number(animation.currentTime ?? 0) });
        const seen = firstSeen.get(animation)!;
        const at = sampledTime(now, seen.at, seen.ownTime, interval);
        if (animation.currentTime !== at) animation.currentTime = at;
        next = Math.min(next, nextSampleAt(now, interval));
      } catch {
        // An animation whose element went away meanwhile.
      }
    }
    // Asleep while nothing endless is shown; an animation that starts wakes it.
    if (next !== Infinity) timer = view.setTimeout(tick, Math.max(1, next - now));
  };
  const wake = () => {
    if (timer === undefined) timer = view.setTimeout(tick, 0);
  };

  doc.addEventListener('animationstart', wake, true);
  wake();
  return () => {
    doc.removeEventListener('animationstart', wake, true);
    if (timer !== undefined) view.clearTimeout(timer);
    timer = undefined;
  };
}
