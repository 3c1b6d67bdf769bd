// A channel card's fold as it plays: the body's height in every frame after its toggle is pressed.
// Plain ESM, so the integration tests can run the recorder in the program's page too.

/**
 * Runs in the page: presses the fold toggle of the card of `frequency`, then records the body's
 * height each frame for `ms`, with the frame's time in ms after the press.
 */
export async function recordFold({ frequency, ms }) {
  const card = document.querySelector(`.channel-card[data-frequency="${frequency}"]`);
  const body = card?.querySelector('.channel-body');
  if (!body) throw new Error(`no channel card body for ${frequency}`);
  const nextFrame = () => new Promise((drawn) => requestAnimationFrame(drawn));
  // A page still busy after sign-in skips frames, and with them the fold; wait until it draws steadily.
  const waitedFrom = performance.now();
  for (let steady = 0, last = await nextFrame(); steady < 5; ) {
    const now = await nextFrame();
    steady = now - last < 50 ? steady + 1 : 0;
    last = now;
    if (now - waitedFrom > 15000) throw new Error('the page never drew 5 frames in a row within 50 ms of each other in 15 s');
  }
  const height = () => body.getBoundingClientRect().height;
  const start = height();
  const pressed = performance.now();
  card.querySelector('button[aria-expanded]').click();
  const heights = [];
  const times = [];
  for (let now = await nextFrame(); ; now = await nextFrame()) {
    heights.push(height());
    times.push(Math.round(now - pressed));
    if (now - pressed >= ms) break;
  }
  return { start, heights, times };
}

const FOLD_MS = 200;

/**
 * What is wrong with a recorded fold and the unfold after it: none when the body slid from its
 * content's height to none and back, through heights between, never turning back on the way.
 * Throws when either record has no frame within the fold's time.
 */
export function foldFaults(fold, unfold) {
  const faults = [];
  for (const [what, { start, heights, times }] of [['fold', fold], ['unfold', unfold]]) {
    if (heights.length === 0) throw new Error(`${what}: no frame was recorded after the toggle`);
    const end = heights.at(-1);
    const frames = heights.map((h, i) => `${h.toFixed(1)}@${times[i]}`).join(' ');
    const figures = `${what} from ${start} px to ${end} px, by frame (px@ms): ${frames}`;
    // A page too busy to draw during the fold's 0.2 s shows nothing of it; that is no snap.
    if (!times.some((t) => t > 0 && t < FOLD_MS)) throw new Error(`${figures}: no frame came within the fold's ${FOLD_MS} ms`);
    const [open, shut] = what === 'fold' ? [start, end] : [end, start];
    if (shut !== 0 || open < 1) faults.push(`${figures}: not between the content's height and none`);
    if (what === 'unfold' && Math.abs(open - fold.start) > 1) faults.push(`${figures}: not back at ${fold.start} px`);
    const low = Math.min(start, end) + 0.5;
    const high = Math.max(start, end) - 0.5;
    if (!heights.some((h) => h > low && h < high)) faults.push(`${figures}: no height in between, it snapped`);
    const direction = Math.sign(end - start);
    if (heights.some((h, i) => i > 0 && direction * (h - heights[i - 1]) < -0.5)) faults.push(`${figures}: turns back on the way`);
  }
  return faults;
}
