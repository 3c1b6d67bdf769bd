// Helpers for specs that drive the core harness page.
import type { Page } from '@playwright/test';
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
