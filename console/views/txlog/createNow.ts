// A clock for live durations: the current time, refreshed at an interval while its owner lives.
import { createSignal, onCleanup, type Accessor } from 'solid-js';

export function createNow(intervalMs = 1000): Accessor<number> {
  const [now, setNow] = createSignal(Date.now());
  const timer = setInterval(() => setNow(Date.now()), intervalMs);
  onCleanup(() => clearInterval(timer));
  return now;
}

/** Every list of the log refreshes its durations at this interval. */
export const txLogClockMs = 500;
