// The console's own reconnection against a stand-in server that drops, refuses or never answers
// links: the 1 s and 2 s delays, the page reload, new series, and closes that plan nothing.
import type { Page } from '@playwright/test';
import { boardLoaded, expect, signInWithNac, test, type StandIn } from './fixtures';
import { harnessLogin } from './harness/drive';

/** The server's clock at the moment it drops every link. */
async function dropAll(dispatch: StandIn): Promise<number> {
  const at = Date.now();
  await dispatch.control('drop');
  return at;
}

async function handshakesAfter(dispatch: StandIn, since: number) {
  return (await dispatch.handshakes()).filter((h) => h.at >= since);
}

/** Marks the page so that a reload shows: the mark is gone afterwards. */
async function markPage(page: Page) {
  await page.evaluate(() => ((window as unknown as { marked: boolean }).marked = true));
  return () => page.evaluate(() => (window as unknown as { marked?: boolean }).marked === true);
}

/**
 * The page's next reload, resolving once the new page has loaded with when it was asked for. A
 * busy machine takes its time to load a page, so the request, not the load, times the decision.
 */
async function nextReload(page: Page): Promise<number> {
  const [requestedAt] = await Promise.all([
    page.waitForRequest((request) => request.isNavigationRequest() && request.frame() === page.mainFrame(), { timeout: 12_000 }).then(() => Date.now()),
    page.waitForEvent('load', { timeout: 20_000 }),
  ]);
  return requestedAt;
}

/** The core harness signed in and connected, marked against reloads. */
async function markedHarness(page: Page, openHarness: () => Promise<void>) {
  await openHarness();
  await harnessLogin(page);
  return markPage(page);
}

test('new links come about 1 s after the first failure and 2 s after the next', async ({ page, dispatch, openHarness }) => {
  await openHarness();
  await harnessLogin(page);
  await dispatch.control('refuse-links', { count: 1 });
  const droppedAt = await dropAll(dispatch);
  await page.waitForFunction(() => window.vp.stats().openedLinks === 3 && window.vp.state.connected);
  const [refused, accepted] = await handshakesAfter(dispatch, droppedAt);
  expect([refused.outcome, accepted.outcome]).toEqual(['refused', 'accepted']);
  // The delays are the console's; what comes on top is one session check and the handshake.
  expect(refused.at - droppedAt).toBeGreaterThanOrEqual(1000);
  // Upper bounds only tell the two delays apart (the exact series is checked on a fake clock),
  // so a busy machine's late timers do not fail them.
  expect(refused.at - droppedAt).toBeLessThan(2000);
  expect(accepted.at - refused.at).toBeGreaterThanOrEqual(2000);
  expect(accepted.at - refused.at).toBeLessThan(3500);
  expect(await page.evaluate(() => window.vp.stats())).toMatchObject({ liveLinks: 1 });
});

test('the console page reloads when a failure falls more than 5 s after the first of its series', async ({ page, dispatch }) => {
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await boardLoaded(page);
  const marked = await markPage(page);
  const [{ serverId }] = await dispatch.handshakes();
  await dispatch.control('refuse-links', { forMs: 30_000 });
  const reload = nextReload(page);
  const droppedAt = await dropAll(dispatch);
  const reloadedAt = await reload;
  expect(await marked()).toBe(false);
  // The reloaded page has a server id of its own; these are the attempts of the page before.
  const refusedBefore = (await handshakesAfter(dispatch, droppedAt)).filter((h) => h.serverId === serverId);
  // Failures at about 0 (the drop), 1, 3 and 5 s: the fourth is more than 5 s after the first.
  expect(refusedBefore.map((h) => h.outcome)).toEqual(['refused', 'refused', 'refused']);
  expect(reloadedAt - droppedAt).toBeGreaterThan(5000);
  expect(reloadedAt - droppedAt).toBeLessThan(7500);
});

test('a link that succeeds in between starts a new series, so no reload follows', async ({ page, dispatch, openHarness }) => {
  const marked = await markedHarness(page, openHarness);
  await dispatch.control('refuse-links', { count: 1 });
  const firstDrop = await dropAll(dispatch);
  await page.waitForFunction(() => window.vp.stats().openedLinks === 3 && window.vp.state.connected);
  await page.waitForTimeout(1500);
  await dispatch.control('refuse-links', { count: 1 });
  const secondDrop = await dropAll(dispatch);
  await page.waitForFunction(() => window.vp.stats().openedLinks === 5 && window.vp.state.connected);
  const again = await handshakesAfter(dispatch, secondDrop);
  expect(again.map((h) => h.outcome)).toEqual(['refused', 'accepted']);
  // A new series: 1 s, not 2 s, after the drop, although the first series began over 5 s ago.
  expect(again[0].at - secondDrop).toBeLessThan(2000);
  expect(Date.now() - firstDrop).toBeGreaterThan(5000);
  expect(await marked()).toBe(true);
});

test('disconnectSocket with a reconnect pending cancels it: nothing reconnects, nothing reloads', async ({ page, dispatch, openHarness }) => {
  const marked = await markedHarness(page, openHarness);
  const droppedAt = await dropAll(dispatch);
  await page.waitForFunction(() => window.vp.core.reconnectTimer !== undefined);
  await page.evaluate(() => window.vp.disconnectSocket());
  await page.waitForTimeout(3500);
  expect(await handshakesAfter(dispatch, droppedAt)).toEqual([]);
  expect(await marked()).toBe(true);
  expect(await page.evaluate(() => ({ ...window.vp.stats(), health: window.vp.state.healthStatus }))).toMatchObject({
    liveLinks: 0,
    timers: 0,
    health: 'disconnected',
  });
});

test('replacing a link runs no disconnect handling and plans no reconnect', async ({ page, dispatch, openHarness }) => {
  await openHarness();
  await harnessLogin(page);
  await page.evaluate(() => window.vp.connectSocket());
  await expect.poll(async () => (await dispatch.get<{ live: number }>('links')).live).toBe(1);
  await page.waitForFunction(() => window.vp.stats().openedLinks === 2 && window.vp.state.connected);
  await page.waitForTimeout(2500);
  expect((await dispatch.handshakes()).map((h) => h.outcome)).toEqual(['accepted', 'accepted']);
  expect(await page.evaluate(() => window.vp.healthHistory)).toEqual(['disconnected', 'connected']);
  expect(await page.evaluate(() => window.vp.stats())).toMatchObject({ openedLinks: 2, liveLinks: 1 });
});

test('a restored link whose connect is never answered fails after 5 s and, being late in its series, reloads', async ({ page, dispatch, openHarness }) => {
  const marked = await markedHarness(page, openHarness);
  await dispatch.control('hang-links', { count: 1 });
  const reload = nextReload(page);
  const droppedAt = await dropAll(dispatch);
  const reloadedAt = await reload;
  expect(await marked()).toBe(false);
  expect((await handshakesAfter(dispatch, droppedAt)).map((h) => h.outcome)).toEqual(['hung']);
  // About 1 s to the attempt and 5 s for it to time out.
  expect(reloadedAt - droppedAt).toBeGreaterThan(6000);
  expect(reloadedAt - droppedAt).toBeLessThan(8000);
});
