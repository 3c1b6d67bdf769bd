// The recorder cycle's judgement on its own, no page, over figures pages recorded: on an idle and
// on a loaded machine it holds, and the console's own faults are found with their figures.
import { expect, test } from '@playwright/test';
import { recorderCycleFaults } from './recorderCycle.mjs';

/** A cycle from its runs: [chunk length, audio rendered, wall run] in ms, then the last chunk's length. */
function cycle(runs: Array<[number, number, number]>, lastMs = 120) {
  const wallStarts = [0];
  const audioStarts = [5];
  for (const [, rendered, wall] of runs) {
    wallStarts.push(wallStarts[wallStarts.length - 1] + wall);
    audioStarts.push(audioStarts[audioStarts.length - 1] + rendered / 1000);
  }
  return { lengths: [...runs.map(([length]) => length / 1000), lastMs / 1000], wallStarts, audioStarts };
}

test('the cycle holds on an idle and on a loaded machine, and each fault of the console is named', () => {
  const cases: Array<{ what: string; runs: Array<[number, number, number]>; fault?: string }> = [
    { what: 'idle', runs: [[300, 311, 304], [240, 299, 302], [300, 311, 304], [240, 299, 302], [300, 302, 302], [240, 299, 302]] },
    // The audio clock fell behind the wall: 180 ms rendered in a 300 ms run.
    { what: 'loaded, rendering less', runs: [[180, 212, 303], [300, 305, 301], [240, 305, 304], [300, 299, 302], [240, 299, 303], [300, 311, 302]] },
    // A restart of the platform's recorder lost what was on its way to the encoder.
    { what: 'loaded, a restart losing 120 ms', runs: [[240, 299, 307], [240, 302, 304], [300, 311, 306], [180, 299, 304], [300, 302, 303], [300, 311, 308]] },
    { what: 'a restart run late', runs: [[300, 311, 304], [360, 372, 377], [240, 299, 302], [300, 311, 304]] },
    { what: 'a cycle at 150 ms', runs: [[120, 151, 150], [180, 151, 151], [120, 151, 150], [180, 151, 151]], fault: 'a restart came early' },
    { what: 'a cycle at 400 ms', runs: [[360, 401, 400], [420, 401, 401], [360, 401, 400], [420, 401, 401]], fault: 'the cycle lost its pace' },
    { what: 'a recorder started 120 ms after each stop', runs: [[180, 311, 304], [180, 299, 302], [120, 311, 304], [180, 299, 302]], fault: 'most chunks lost audio' },
    { what: 'two runs in one chunk', runs: [[300, 311, 304], [600, 299, 302], [300, 311, 304]], fault: 'chunk 1 holds more than its run rendered' },
  ];
  for (const { what, runs, fault } of cases) {
    const faults = recorderCycleFaults(cycle(runs));
    if (fault) {
      expect(faults, what).toHaveLength(1);
      expect(faults[0], what).toMatch(new RegExp(`^${fault}: `));
    } else {
      expect(faults, what).toEqual([]);
    }
  }
});

test('a cycle with too few runs, or with a start missing, is a fault, not a pass', () => {
  const oneRun = cycle([[300, 311, 304]]);
  expect(recorderCycleFaults(oneRun)).toEqual(['only 1 chunk before the last']);
  const idle = cycle([[300, 311, 304], [240, 299, 302]]);
  expect(recorderCycleFaults({ ...idle, audioStarts: idle.audioStarts.slice(1) })).toEqual(['3 chunks from 3 recorder starts (2 on the audio clock)']);
});
