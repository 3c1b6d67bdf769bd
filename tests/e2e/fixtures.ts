// Each test gets its own stand-in dispatch server, which also serves the built console page.
import { test as base, expect, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
// @ts-expect-error plain ESM module without type declarations
import { startDispatchServer } from '../dispatch-server/server.mjs';
// @ts-expect-error plain ESM module without type declarations
import { buildHarness } from './harness/build.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const distDir = path.join(process.env.VP_BUILD_DIR ?? path.join(repo, 'build'), 'dist');
export const outputDir = path.join(repo, 'tests/output');

export interface StandIn {
  url: string;
  control(name: string, body?: unknown): Promise<unknown>;
  requests(): Promise<Array<{ at: number; route: string; headers: Record<string, string | undefined>; body?: unknown }>>;
  events(): Promise<Array<{ at: number; socket?: string; event: string; payload: unknown }>>;
  handshakes(): Promise<Array<{ at: number; serverId: unknown; outcome: string }>>;
  /** The server's own view: its state (channels, players, patches) and live links. */
  get<T = unknown>(name: string): Promise<T>;
}

interface HarnessBundle {
  html: string;
  script: string;
}

/** Runs `use` with a stand-in dispatch server of its own that serves `staticDir`, then closes it. */
export async function useStandIn(staticDir: string, use: (standIn: StandIn) => Promise<void>) {
  const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir });
  const call = async (method: string, name: string, body?: unknown) => {
    const res = await fetch(`${server.url}/__control/${name}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`control ${name}: ${res.status} ${await res.text()}`);
    return res.json();
  };
  try {
    await use({
      url: server.url,
      control: (name, body = {}) => call('POST', name, body),
      requests: () => call('GET', 'requests') as never,
      events: () => call('GET', 'events') as never,
      handshakes: () => call('GET', 'handshakes') as never,
      get: (name) => call('GET', name) as never,
    });
  } finally {
    await server.close();
  }
}

export const test = base.extend<{ dispatch: StandIn; openHarness: (target?: Page) => Promise<void> }, { harnessBundle: HarnessBundle }>({
  harnessBundle: [async ({}, use) => use(await buildHarness()), { scope: 'worker' }],
  dispatch: async ({}, use) => {
    if (!existsSync(path.join(distDir, 'index.html'))) throw new Error(`no built console in ${distDir}; build first`);
    await useStandIn(distDir, use);
  },
  // The console core alone in a page at the stand-in's origin (see harness/entry.ts); the test's
  // page unless another is given (a second console, for example).
  openHarness: async ({ page: testPage, dispatch, harnessBundle }, use) => {
    await use(async (page = testPage) => {
      await page.route(`${dispatch.url}/__harness/**`, (route) => {
        const isScript = new URL(route.request().url()).pathname.endsWith('.js');
        return route.fulfill(
          isScript ? { body: harnessBundle.script, contentType: 'text/javascript' } : { body: harnessBundle.html, contentType: 'text/html' },
        );
      });
      await page.goto(`${dispatch.url}/__harness/`);
      await page.waitForFunction(() => 'vp' in window);
    });
  },
});

export { expect };

export async function signInWithNac(page: Page, callsign = '2L-319', nac = '141') {
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('Sign in to continue')).toBeVisible();
  await dialog.getByPlaceholder('e.g. 2L-319').fill(callsign);
  await dialog.getByPlaceholder('Enter NAC').fill(nac);
  await dialog.getByRole('button', { name: 'Access Dispatch' }).click();
}

export async function boardLoaded(page: Page) {
  await expect(page.locator('[data-board-zones="2"]')).toBeAttached();
}

/**
 * Every status poll of the stand-in fails from here. Resolves once a poll has failed, by when a
 * status answer already on its way is in: a late one would merge the server's board over what the
 * test does after this.
 */
export async function failStatusPolls(page: Page, dispatch: StandIn) {
  const pollFailed = page.waitForResponse((r) => r.url().endsWith('/radio/dispatch/status') && r.status() === 503);
  await dispatch.control('fail', { path: 'GET /radio/dispatch/status', status: 503, times: 10_000 });
  await pollFailed;
}

/** The stand-in falls silent: heartbeats go unanswered and every status poll fails (see above). */
export async function silenceServer(page: Page, dispatch: StandIn) {
  await dispatch.control('heartbeat', { answer: false });
  await failStatusPolls(page, dispatch);
}
