// The microphone recorder's 300 ms cycle, judged from what a page recorded: each chunk's decoded
// length and, for each recorder start, the wall clock and the clock of the audio context that
// renders what the recorder records. A loaded machine renders less audio than its wall time, and
// each restart of the platform's recorder loses what was still on its way to the encoder (up to
// 150 ms of a 300 ms run seen at a load of one busy loop per core); neither is the console's
// doing, so each chunk is judged against the audio rendered in its run, and the loss at a
// restart by most chunks, not by each one. Plain ESM, so the integration tests can use it too.
import { median, min } from './windows.mjs';

/** One whole 60 ms Opus frame, and the steps at which the two clocks are read at each end. */
const MARGIN_S = 0.1;

/**
 * Faults of the cycle, each with its figures; none when it held. `lengths` are the decoded
 * lengths of the chunks in seconds, the last (cut by the stop) included; `wallStarts` (ms) and
 * `audioStarts` (s) are taken at each recorder start, one per chunk.
 */
export function recorderCycleFaults({ lengths, wallStarts, audioStarts }) {
  if (wallStarts.length !== lengths.length || audioStarts.length !== lengths.length) {
    return [`${lengths.length} chunks from ${wallStarts.length} recorder starts (${audioStarts.length} on the audio clock)`];
  }
  const runs = lengths.slice(0, -1).map((length, k) => ({
    length,
    wall: (wallStarts[k + 1] - wallStarts[k]) / 1000,
    rendered: audioStarts[k + 1] - audioStarts[k],
  }));
  if (runs.length < 2) return [`only ${runs.length} chunk before the last`];
  const ms = (s) => Math.round(s * 1000);
  const figures = runs.map((r) => `${ms(r.length)} of ${ms(r.rendered)} ms rendered in ${ms(r.wall)} ms`).join(', ');
  const faults = [];
  // The timer restarts the recorder every 300 ms, never early; a busy page may run one late.
  if (min(runs.map((r) => r.wall), 'recorder runs') < 0.29) faults.push(`a restart came early: ${figures}`);
  if (median(runs.map((r) => r.wall), 'recorder runs') > 0.37) faults.push(`the cycle lost its pace: ${figures}`);
  // A chunk holds the audio of its own run, no more.
  runs.forEach((r, k) => {
    if (r.length > r.rendered + MARGIN_S) faults.push(`chunk ${k} holds more than its run rendered: ${figures}`);
  });
  // Most restarts lose less than a frame; a console that started its recorder late lost it in each.
  if (median(runs.map((r) => r.rendered - r.length), 'chunk shortfalls') > MARGIN_S) faults.push(`most chunks lost audio: ${figures}`);
  return faults;
}
