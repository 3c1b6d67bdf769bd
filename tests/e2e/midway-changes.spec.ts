// Changes made while something else is still under way, as a dispatcher makes them: a channel
// unscanned or switched while its talker is followed (the next scanned talker heard at the audio
// output), a sign-out while a reconnect restores the session, a change of server while a restore
// waits at the old one, a sign-out while the configuration is on its way, and a push-to-talk held
// across a sign-out. The stand-in's slow, drop and talk controls make each step wait where it matters.
import type { Page } from '@playwright/test';
import { aSecondServer, endpointDialog, withHostBridge } from './desktopHost';
import { expect, signInWithNac, test, type StandIn } from './fixtures';
import { consoleOnBoard, eventsHandled, eventsOfLink, harnessLogin } from './harness/drive';
// @ts-expect-error plain ESM module without type declarations
import { CAPTURE_PROCESSOR, installOutputCapture } from './outputCapture.mjs';

/** The harness on its real engine, its output tapped, signed in on the auto-joined first channel. */
async function listeningConsole(page: Page, dispatch: StandIn, openHarness: () => Promise<void>) {
  // Only voice sounds: no transmission tones or noise to tell apart from it.
  await dispatch.control('set', { playTransmissionEffects: false, analogTransmissionEffects: false });
  await page.addInitScript(installOutputCapture, CAPTURE_PROCESSOR);
  await openHarness();
  await harnessLogin(page);
  await page.waitForFunction(() => window.vp.state.currentChannel === '154.755' && window.vp.audioEngine()?.audioContext, undefined, { timeout: 10_000 });
  await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    await w.__tap.ready(window.vp.audioEngine()!.audioContext);
  });
}

/** A player talks on a channel: talking state, then 1.2 s of voice. Resolves with the playback context's time at the start. */
async function talks(page: Page, dispatch: StandIn, serverId: number, frequency: string): Promise<number> {
  await dispatch.control('talk', { serverId, frequency, state: true });
  await eventsHandled(dispatch);
  const at = await page.evaluate(() => window.vp.audioEngine()!.audioContext.currentTime as number);
  await dispatch.control('voice-feed', { serverId, frequency, seconds: 1.2 });
  return at;
}

/** The output's level (RMS) while the voice fed from `at` on would play. */
function levelAfter(page: Page, at: number): Promise<number> {
  return page.evaluate(async (at) => {
    const w = window as unknown as Record<string, any>;
    const ctx = window.vp.audioEngine()!.audioContext as AudioContext;
    const [from, to] = [at + 0.3, at + 1.3];
    // The capture hands blocks over about 21 ms after they were rendered.
    while (ctx.currentTime < to + 0.1) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    const x = w.__tap.samples(ctx, from, to) as Float32Array;
    return Math.sqrt(x.reduce((s, v) => s + v * v, 0) / Math.max(1, x.length));
  }, at);
}

const HEARD = 0.005;

test.describe('a followed talker whose channel is no longer monitored', () => {
  test.describe.configure({ timeout: 60_000 });

  const cases: Array<{ name: string; first: [number, string]; change: (page: Page) => Promise<unknown>; next: [number, string] }> = [
    {
      name: 'its scanned channel is unscanned before it stops',
      first: [31, '155.1'],
      change: (page) => page.evaluate(() => window.vp.stopScanning('155.1')),
      next: [40, '453.5'],
    },
    {
      name: 'another channel is joined while a talker on the joined one is followed',
      first: [7, '154.755'],
      change: (page) => page.evaluate(() => window.vp.joinChannel('155.1')),
      next: [40, '453.5'],
    },
  ];
  for (const c of cases) {
    test(`${c.name}: the next scanned talker is heard`, async ({ page, dispatch, openHarness }) => {
      await listeningConsole(page, dispatch, openHarness);
      await page.evaluate(() => window.vp.startScanning('155.1'));
      const [firstId, firstChannel] = c.first;
      const firstAt = await talks(page, dispatch, firstId, firstChannel);
      expect(await levelAfter(page, firstAt), 'the first talker is heard').toBeGreaterThan(HEARD);
      await c.change(page);
      // Its stop comes for a channel no longer monitored.
      await dispatch.control('talk', { serverId: firstId, frequency: firstChannel, state: false });
      const [nextId, nextChannel] = c.next;
      await page.evaluate((key) => window.vp.startScanning(key), nextChannel);
      const nextAt = await talks(page, dispatch, nextId, nextChannel);
      expect(await levelAfter(page, nextAt), 'the next scanned talker is heard').toBeGreaterThan(HEARD);
      expect(await page.evaluate(() => window.vp.core.followedTalker)).toBe(nextId);
    });
  }
});

test("a sign-out while a reconnect's restore waits stays signed out: no new link, no reload for 15 s", async ({ page, dispatch, openHarness }) => {
  test.setTimeout(45_000);
  await openHarness();
  await page.evaluate(() => window.vp.useFakeEngine());
  await harnessLogin(page);
  await page.evaluate(() => ((window as unknown as { marked: boolean }).marked = true));
  await dispatch.control('slow', { path: 'GET /api/status', delayMs: 5000 });
  const droppedAt = Date.now();
  await dispatch.control('drop');
  // The reconnect's restore asks the server, which takes 5 s to answer.
  await expect.poll(async () => (await dispatch.requests()).filter((r) => r.route === 'GET /api/status' && r.at > droppedAt).length).toBe(1);
  await page.evaluate(() => window.vp.logout());
  const signedOutAt = Date.now();
  await page.waitForTimeout(15_000);
  expect(await page.evaluate(() => (window as unknown as { marked?: boolean }).marked)).toBe(true);
  expect(await page.evaluate(() => window.vp.stats())).toMatchObject({ openedLinks: 1, liveLinks: 0 });
  expect(await page.evaluate(() => [window.vp.state.authenticated, window.vp.state.connected])).toEqual([false, false]);
  expect((await dispatch.handshakes()).filter((h) => h.at >= signedOutAt)).toEqual([]);
});

test("a change of server while the start-up restore waits at the old one: the new server never sees the old server's token", async ({ page, dispatch }) => {
  test.setTimeout(45_000);
  const second = await aSecondServer();
  try {
    await withHostBridge(page, { endpoint: dispatch.url, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true });
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await expect(page.locator('[data-board-zones="2"]')).toBeAttached();
    const token = decodeURIComponent((await page.context().cookies()).find((c) => c.name === 'dispatch_auth_token')!.value);
    // After a reload the saved session is validated at the old server, which takes its time.
    await dispatch.control('slow', { path: 'GET /api/status', delayMs: 8000 });
    await page.reload();
    await expect.poll(async () => (await dispatch.requests()).filter((r) => r.route === 'GET /api/status').length).toBe(1);
    await page.getByRole('dialog').getByRole('button', { name: 'Change Endpoint' }).click();
    const { field, status, apply } = endpointDialog(page);
    await field.fill(second.url);
    await expect(status).toHaveText('Connected — Harbor District');
    await apply.click();
    await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible();
    // Past the old server's answer and a reconnect's worth of time after it.
    await page.waitForTimeout(12_000);
    const carried = second.requests.filter((r: { headers: { authorization?: string } }) => r.headers.authorization?.includes(token));
    expect(carried).toEqual([]);
    expect(second.handshakes).toEqual([]);
    await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible();
  } finally {
    await second.close();
  }
});

test('a configuration that answers after a sign-out does not bring the old board back', async ({ page, dispatch, openHarness }) => {
  await openHarness();
  await page.evaluate(() => window.vp.useFakeEngine());
  await dispatch.control('slow', { path: 'GET /radio/dispatch/config', delayMs: 3000 });
  await page.evaluate(() => window.vp.login('2L-319', '141'));
  await expect.poll(async () => (await dispatch.requests()).some((r) => r.route === 'GET /radio/dispatch/config')).toBe(true);
  await page.evaluate(() => window.vp.logout());
  await page.waitForTimeout(5000);
  expect(await page.evaluate(() => [window.vp.state.zones.length, window.vp.state.currentChannel, window.vp.state.zoneCount])).toEqual([0, '', 0]);
  expect(await page.evaluate(() => window.vp.toasts.map((t) => t.title))).not.toContain('Dispatch panel ready!');
  expect((await dispatch.events()).filter((e) => e.event === 'setSpeakerChannel')).toEqual([]);
});

test('a push-to-talk held across a sign-out ends there: nothing of it reaches the next session', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  await page.evaluate(() => window.vp.startPtt());
  await expect.poll(async () => (await dispatch.events()).filter((e) => e.event === 'voice').length).toBeGreaterThan(1);
  await page.evaluate(() => window.vp.logout());
  // Still held: the dispatcher signs in again without letting go.
  await harnessLogin(page);
  await page.waitForTimeout(2000);
  const first = (await eventsOfLink(dispatch, 0)).filter((e) => e.event === 'setTalking').map((e) => e.payload);
  expect(first).toEqual([true, false]);
  const next = (await eventsOfLink(dispatch, 1)).map((e) => e.event);
  expect(next).not.toContain('voice');
  expect(next).not.toContain('setTalking');
  expect(await page.evaluate(() => window.vp.state.pttActive)).toBe(false);
});
