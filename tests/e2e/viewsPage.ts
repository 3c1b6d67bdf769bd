// The console page with a handle on its store (views-page/), built once per worker and served by
// a stand-in dispatch server of its own for each test; and a stand-in for the desktop host's
// bridge, for the parts of the views that only run inside the desktop host.
import { test as base, expect, type Page } from '@playwright/test';
import tailwindcss from '@tailwindcss/vite';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import solid from 'vite-plugin-solid';
import { viteVocoderLoader } from '../../console/audio/vocoder/builtLoader.mjs';
import { outputDir, signInWithNac, useStandIn, type StandIn } from './fixtures';
import type {} from './views-page/main';

const here = path.dirname(fileURLToPath(import.meta.url));
export const screenshotDir = path.join(outputDir, 'views');

/** A screenshot of the page with its toasts hidden, so they do not cover the dialog under them. */
export function screenshotWithoutToasts(page: Page, name: string) {
  return page.screenshot({ path: path.join(screenshotDir, name), style: '[data-scope="toast"] { visibility: hidden !important; }' });
}

export const test = base.extend<{ dispatch: StandIn }, { viewsPage: string }>({
  viewsPage: [
    async ({}, use, workerInfo) => {
      // One build a worker: workers start at the same time.
      const builtPage = path.join(outputDir, 'views-page', String(workerInfo.workerIndex));
      await build({
        configFile: false,
        root: path.join(here, 'views-page'),
        base: './',
        logLevel: 'warn',
        plugins: [solid(), tailwindcss(), viteVocoderLoader()],
        build: {
          outDir: builtPage,
          emptyOutDir: true,
          target: 'es2021',
          modulePreload: false,
          rollupOptions: { input: path.join(here, 'views-page', 'index.html') },
        },
      });
      await use(builtPage);
    },
    { scope: 'worker' },
  ],
  dispatch: async ({ viewsPage }, use) => useStandIn(viewsPage, use),
});

export { expect };

/** Signs in on the console page and waits for the board. */
export async function openSignedIn(page: Page, url: string, query = '') {
  await page.goto(`${url}/${query}`);
  await signInWithNac(page);
  await expect(page.locator('[data-board-zones="2"]')).toBeAttached();
  await page.waitForFunction(() => window.views.state.currentChannel !== '');
}

/**
 * Plays the desktop host's bridge in every page of the context: its settings commands keep one
 * record (in the origin's storage, so a reload sees it), and its TX-log window commands open and
 * close a window on the popout page. Every call lands in `window.__hostCalls` of the main page.
 */
export async function standInHost(page: Page, endpoint: string) {
  await page.context().addInitScript((configuredEndpoint) => {
    const storageKey = '__stand_in_host_settings';
    const stored = () =>
      JSON.parse(
        localStorage.getItem(storageKey) ??
          JSON.stringify({ endpoint: configuredEndpoint, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0 }),
      );
    const calls: Array<[string, unknown]> = [];
    let popout: Window | null = null;
    const invoke = async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      switch (command) {
        case 'get_settings':
          return stored();
        case 'update_settings':
          localStorage.setItem(storageKey, JSON.stringify(args.newSettings));
          return null;
        case 'show_txlog_popout':
          if (popout && !popout.closed) popout.focus();
          else popout = window.open('/index.html?popout=txlog', 'txlog-popout', 'width=360,height=700');
          return null;
        case 'hide_txlog_popout':
          popout?.close();
          return null;
        default:
          throw `unknown command ${command}`;
      }
    };
    Object.assign(window, {
      __hostCalls: calls,
      __VELLICOR__: { core: { invoke }, event: { listen: async () => () => {} } },
    });
  }, endpoint);
}

export function hostCalls(page: Page): Promise<Array<[string, Record<string, unknown>]>> {
  return page.evaluate(() => (window as unknown as { __hostCalls: Array<[string, Record<string, unknown>]> }).__hostCalls);
}

/** Waits until every entry animation of the page has run (endless ones aside). */
export const animationsDone = (page: Page) =>
  expect
    .poll(() => page.evaluate(() => document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).length))
    .toBe(0);
