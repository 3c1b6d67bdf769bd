// Listens at the output of every real-time audio context of an audio lab page (see
// outputCapture.mjs). Install it before the engine makes its contexts.
import type { Page } from '@playwright/test';
import { decodeSamples } from './audioLab';
// @ts-expect-error plain ESM module without type declarations
import { CAPTURE_PROCESSOR, installOutputCapture } from './outputCapture.mjs';

export async function installOutputTap(page: Page): Promise<void> {
  await page.evaluate(installOutputCapture, CAPTURE_PROCESSOR);
}

/** Waits until the context has rendered past `to` and returns its output from `from` to `to`. */
export async function readOutput(page: Page, contextExpression: string, from: number, to: number): Promise<{ samples: Float32Array; rate: number }> {
  const result = await page.evaluate(
    async ({ expression, from, to }) => {
      const w = window as unknown as Record<string, any>;
      const ctx = (0, eval)(expression) as AudioContext;
      // The capture hands blocks over about 21 ms after they were rendered.
      await w.__until(() => ctx.currentTime > to + 0.05, 20000);
      await new Promise((r) => setTimeout(r, 60));
      return { samples: w.__encode(w.__tap.samples(ctx, from, to)) as string, rate: ctx.sampleRate };
    },
    { expression: contextExpression, from, to },
  );
  return { samples: decodeSamples(result.samples), rate: result.rate };
}
