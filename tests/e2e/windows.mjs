// Windows of a measurement (a capture's samples, its levels per block, a list of events) taken
// between two indices or times, and the figures taken over them. A window worked out from two
// times comes out empty or inverted when one event comes sooner than the test expected; every
// function here throws with the figures then, so a check over nothing fails instead of passing.
// Plain ESM, so the integration tests can use it too.

/** Entries [from, to) of `values` (an array or typed array), for `what`: throws unless 0 <= from < to <= length. */
export function between(values, from, to, what) {
  const length = values.length;
  const figures = `${what}: window [${from}, ${to}) of ${length} entries`;
  if (!Number.isInteger(from) || !Number.isInteger(to)) throw new Error(`${figures} has a bound that is not a whole index`);
  if (to <= from) throw new Error(`${figures} is ${to === from ? 'empty' : 'inverted'}`);
  if (from < 0 || to > length) throw new Error(`${figures} reaches outside them`);
  return values.slice(from, to);
}

/** Entries from `start` to the end of `values`, for `what`; throws when none are left. */
export function tail(values, start, what) {
  return between(values, start, values.length, what);
}

/**
 * Indices into values taken every `step` seconds from time `start`: `at(t)` is the entry that
 * holds time t, `window(values, t0, t1, what)` the entries from t0's up to t1's.
 */
export function timeline(start, step) {
  const at = (t) => Math.floor((t - start) / step + 1e-9);
  const window = (values, t0, t1, what) => {
    try {
      return between(values, at(t0), at(t1), what);
    } catch (err) {
      throw new Error(`${err.message}, from ${t0.toFixed(4)} s to ${t1.toFixed(4)} s at ${step} s an entry from ${start.toFixed(4)} s`);
    }
  };
  return { at, window };
}

function nonEmpty(values, what) {
  if (values.length === 0) throw new Error(`${what}: no values to take it over`);
  return values;
}

/** Largest of `values`; throws on none (Math.max of nothing is -Infinity, under every bound). */
export function max(values, what) {
  return nonEmpty(values, what).reduce((m, v) => (v > m ? v : m), -Infinity);
}

/** Smallest of `values`; throws on none (Math.min of nothing is Infinity, over every bound). */
export function min(values, what) {
  return nonEmpty(values, what).reduce((m, v) => (v < m ? v : m), Infinity);
}

/** Mean of `values`; throws on none. */
export function mean(values, what) {
  return nonEmpty(values, what).reduce((s, v) => s + v, 0) / values.length;
}

/** Root mean square of `values`; throws on none. */
export function rms(values, what) {
  return Math.sqrt(nonEmpty(values, what).reduce((s, v) => s + v * v, 0) / values.length);
}

/** Largest magnitude of `values`; throws on none. */
export function peak(values, what) {
  return nonEmpty(values, what).reduce((m, v) => Math.max(m, Math.abs(v)), 0);
}

/** Median of `values`; throws on none. */
export function median(values, what) {
  const sorted = [...nonEmpty(values, what)].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Index of the first entry of `values` that `holds`; throws when there is none (findIndex gives -1). */
export function firstIndex(values, holds, what) {
  for (let i = 0; i < values.length; i++) if (holds(values[i], i)) return i;
  throw new Error(`${what}: none of ${values.length} entries`);
}

/** Index of the last entry of `values` that `holds`; throws when there is none. */
export function lastIndex(values, holds, what) {
  for (let i = values.length - 1; i >= 0; i--) if (holds(values[i], i)) return i;
  throw new Error(`${what}: none of ${values.length} entries`);
}
