// Waiting for what moves on a page to come to rest, before a picture or a measurement of it.
import type { Page } from '@playwright/test';

/**
 * Resolves once no CSS transition runs, a frame after the call so that a change just made has
 * started its own. A transition that a newer style change cancels rejects its `finished` and may
 * be replaced by another, so this waits until none is left rather than for the ones first found.
 */
export function transitionsSettled(page: Page): Promise<void> {
  return page.evaluate(async () => {
    await new Promise((frame) => requestAnimationFrame(frame));
    for (;;) {
      const running = document.getAnimations().filter((a) => a instanceof CSSTransition);
      if (running.length === 0) return;
      await Promise.allSettled(running.map((a) => a.finished));
    }
  });
}
