// A signed-in console left alone, heard at the output of every audio context it made: nothing
// plays, so what its outputs hold must stay at zero for as long as the page is open.
import { boardLoaded, expect, signInWithNac, test } from './fixtures';
// @ts-expect-error plain ESM module without type declarations
import { CAPTURE_PROCESSOR, installOutputCapture } from './outputCapture.mjs';
import config from './playwright.config';

test.use({ launchOptions: { ...config.use?.launchOptions, args: [...(config.use?.launchOptions?.args ?? []), '--autoplay-policy=no-user-gesture-required'] } });

const IDLE_S = 120;
const WINDOW_S = 10;

/** Before the page's scripts: a tap on every real-time context's output, and a list of the contexts. */
function noteContexts() {
  const w = window as unknown as Record<string, any>;
  const Tapped = w.AudioContext;
  w.__contexts = [];
  w.AudioContext = class extends Tapped {
    constructor(...args: unknown[]) {
      super(...args);
      w.__contexts.push(this);
    }
  };
}

test('an idle signed-in console keeps every output at zero for two minutes', async ({ page, dispatch }) => {
  test.setTimeout((IDLE_S + 60) * 1000);
  await page.addInitScript(installOutputCapture, CAPTURE_PROCESSOR);
  await page.addInitScript(noteContexts);
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await boardLoaded(page);
  // The engine's two contexts: the playback context with the effects chain, and the tone context.
  await page.waitForFunction(() => (window as unknown as { __contexts: unknown[] }).__contexts.length >= 2, undefined, { timeout: 10000 });
  const heard = await page.evaluate(
    async ({ idle, length }) => {
      const w = window as unknown as Record<string, any>;
      const contexts = w.__contexts as AudioContext[];
      await Promise.all(contexts.map((c) => w.__tap.ready(c)));
      // Wait on the audio clock, not the page's: the outputs must have rendered for that long.
      while (contexts.some((c) => c.currentTime < idle + 0.1)) await new Promise((r) => setTimeout(r, 500));
      await new Promise((r) => setTimeout(r, 100));
      return contexts.map((ctx) => {
        const x = w.__tap.samples(ctx, idle - length, idle) as Float32Array;
        return { state: ctx.state, captured: w.__tap.captured(ctx) as number, mean: x.reduce((s, v) => s + v, 0) / x.length };
      });
    },
    { idle: IDLE_S, length: WINDOW_S },
  );
  expect(heard.length).toBeGreaterThanOrEqual(2);
  console.log('output means over the last ' + WINDOW_S + ' s: ' + heard.map((h) => h.mean.toExponential(2)).join(', '));
  heard.forEach(({ state, captured, mean }, k) => {
    expect(state, `context ${k}`).toBe('running');
    expect(captured, `context ${k}: seconds of output captured`).toBeGreaterThan(IDLE_S - 5);
    expect(Math.abs(mean), `context ${k}: mean of the output over the last ${WINDOW_S} s`).toBeLessThan(0.00002);
  });
});
