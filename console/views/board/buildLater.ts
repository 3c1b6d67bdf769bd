// Columns beyond the first windowful are built one per task after the first frame, so a large
// board paints at once and stays responsive while the rest of it is put together.

/** Columns built with the first render: what a wide window shows, and one more. */
export function columnsBuiltAtOnce(windowWidth = window.innerWidth, columnWidth = 350): number {
  return Math.ceil(windowWidth / columnWidth) + 1;
}

const pending: Array<() => void> = [];
let scheduled = false;

function schedule(): void {
  if (scheduled || pending.length === 0) return;
  scheduled = true;
  window.setTimeout(() => {
    scheduled = false;
    pending.shift()?.();
    schedule();
  }, 0);
}

/** Runs `build` in a task of its own, after those queued before it; the returned call cancels it. */
export function buildLater(build: () => void): () => void {
  pending.push(build);
  schedule();
  return () => {
    const at = pending.indexOf(build);
    if (at >= 0) pending.splice(at, 1);
  };
}
