// Helpers for specs that drive the core harness page.
import { expect, type Page } from '@playwright/test';
import type { StandIn } from '../fixtures';
import type {} from './entry';

export async function harnessLogin(page: Page, callsign = '2L-319', nac = '141'): Promise<void> {
  const ok = await page.evaluate(([c, n]) => window.vp.login(c, n), [callsign, nac]);
  if (!ok) throw new Error('the stand-in refused the sign-in');
  await page.waitForFunction(() => window.vp.state.connected);
}

/** Events one link sent, in the order the server received them, with their payloads. */
export async function eventsOfLink(dispatch: StandIn, index: number): Promise<Array<{ event: string; payload: unknown; at: number }>> {
  const events = await dispatch.events();
  const sockets = [...new Set(events.filter((e) => e.event === 'connection').map((e) => e.socket))];
  return events.filter((e) => e.socket === sockets[index] && e.event !== 'connection');
}

export function toastsOf(page: Page) {
  return page.evaluate(() => window.vp.toasts.map((t) => ({ ...t })));
}

export function snapshot(page: Page) {
  return page.evaluate(() => window.vp.snapshot() as import('../../../console/core/records').DispatchState);
}

/** The harness with its silent engine, signed in, on the auto-joined first channel, ready. */
export async function consoleOnBoard(page: Page, open: (target?: Page) => Promise<void>, callsign = '2L-319'): Promise<number> {
  await open(page);
  await page.evaluate(() => window.vp.useFakeEngine());
  await harnessLogin(page, callsign);
  await page.waitForFunction(() => window.vp.state.currentChannel === '154.755');
  await page.waitForFunction(() => window.vp.toasts.some((t) => t.title === 'Dispatch panel ready!'));
  return page.evaluate(() => window.vp.dispatcherServerId);
}

/** The silent engine's calls, with their page times. */
export function engineCalls(page: Page, call?: string) {
  return page.evaluate((name) => window.vp.engineCalls().filter((c) => name === undefined || c.call === name).map((c) => ({ ...c })), call);
}

/** Tones the console played, in order. */
export async function playedTones(page: Page): Promise<string[]> {
  return (await engineCalls(page, 'playTone')).map((c) => c.args[0] as string);
}

/**
 * Returns once the console has handled every event the server sent it so far: the server's ping
 * goes out after them on the same link, and the console's pong comes back after handling them.
 */
export async function eventsHandled(dispatch: StandIn): Promise<void> {
  const pongs = async () => (await dispatch.events()).filter((e) => e.event === 'pong').length;
  const before = await pongs();
  await dispatch.control('ping');
  await expect.poll(pongs).toBeGreaterThan(before);
}
