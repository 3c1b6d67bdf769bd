// The console in Debian's Chromium beside the program: the same built page from a stand-in server,
// with what the program's host bridge would give it, for tests that hold the program's engine
// against a newer one.
import { chromium } from 'playwright-core';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the program's bridge gives the page, in the browser: the views then show as in the host
// (the update button, no microphone warning, the TX-log window asked of the host).
export const hostBridgeStandIn = (endpoint) => `window.__VELLICOR__ = {
  core: {
    invoke: async (command) => {
      if (command === 'get_settings') return { endpoint: ${JSON.stringify(endpoint)}, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true };
      if (command === 'check_for_update') return new Promise(() => {});
      return null;
    },
  },
  event: { listen: async () => () => {} },
};`;

/** Debian's Chromium with the switches of tests/e2e/playwright.config.ts. */
export function launchReferenceChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
}

/** Evaluates `expression` with `evaluate` until it is truthy; between documents a throw counts as false. */
export async function pollUntil(evaluate, expression, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await evaluate(expression);
      if (value) return value;
    } catch {
      // Between documents.
    }
    if (Date.now() > deadline) throw new Error(`never satisfied within ${timeoutMs} ms: ${expression.slice(0, 300)}`);
    await sleep(50);
  }
}
