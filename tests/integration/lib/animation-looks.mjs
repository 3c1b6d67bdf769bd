// How a recorded endless animation is judged against the look it has always had. A recording is
// a list of [time in ms, value] at each change of the value, from the first frame on (value null
// while the element is missing), as a page reads it frame by frame.

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** A sampled animation makes 8 changes a period; a few lost to a late timer or frame are allowed. */
export const CHANGES_PER_PERIOD = { fewest: 7, most: 9 };

/**
 * What is wrong with one recorded look against today's: `min` and `max` of the look (after
 * `look`, which turns the target's value into what the dispatcher sees) and its `period`. The
 * period is read between the returns to the top (for a spinner, between its turns).
 */
export function lookFaults(series, { period, min, max, look = (v) => v, turns = false }) {
  if (series.some(([, v]) => v === null)) return ['the element is missing while it should animate'];
  const values = series.map(([, v]) => look(v));
  const faults = [];
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  if (Math.abs(lo - min) > 0.011 || Math.abs(hi - max) > 0.011) faults.push(`ranges ${lo.toFixed(3)}..${hi.toFixed(3)}, not ${min}..${max}`);
  const returns = series.filter((_, i) => i > 0 && (turns ? values[i] < values[i - 1] : values[i] === hi && values[i - 1] < hi)).map(([t]) => t);
  if (returns.length < 2) return [...faults, `${returns.length} periods seen in ${Math.round(series.at(-1)[0])} ms (${values.length} looks)`];
  const seen = median(returns.slice(1).map((t, i) => t - returns[i]));
  if (Math.abs(seen - period) > 60) faults.push(`a period of ${Math.round(seen)} ms, not ${period} ms`);
  const changes = series.filter(([t]) => t > returns[0] && t <= returns.at(-1)).length / (returns.length - 1);
  if (changes < CHANGES_PER_PERIOD.fewest || changes > CHANGES_PER_PERIOD.most) faults.push(`${changes.toFixed(1)} changes a period, not 8`);
  return faults;
}
