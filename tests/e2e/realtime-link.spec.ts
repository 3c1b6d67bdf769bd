// The realtime link against the stand-in server: the connect sequence as the server records it,
// the send queue of a connecting link, ping and pong, heartbeat and staleness.
import { boardLoaded, expect, signInWithNac, silenceServer, test } from './fixtures';
import { eventsOfLink, harnessLogin, toastsOf } from './harness/drive';

test.describe('connect sequence', () => {
  test('the console page announces itself, fetches tones and status, auto-joins and says it is ready', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await expect(page.getByText('Loading dispatch data...')).toBeVisible();
    await boardLoaded(page);
    await expect(page.getByText('Dispatch panel ready!')).toBeVisible();
    const sent = await eventsOfLink(dispatch, 0);
    expect(sent.slice(0, 4).map((e) => [e.event, e.payload])).toEqual([
      ['setDispatchSession', expect.any(String)],
      ['updateUserInfo', { name: '2L-319', callsign: '2L-319', nacId: '141', serverId: expect.any(Number) }],
      ['setSpeakerChannel', '154.755'],
      ['updateUserInfo', expect.objectContaining({ callsign: '2L-319' })],
    ]);
    const serverId = (sent[1].payload as { serverId: number }).serverId;
    expect(serverId).toBeLessThanOrEqual(-1000);
    expect((await dispatch.handshakes()).map((h) => [h.outcome, h.serverId])).toEqual([['accepted', serverId]]);
    const routes = (await dispatch.requests()).map((r) => r.route);
    for (const route of ['GET /radio/dispatch/tones', 'GET /radio/dispatch/status', 'GET /radio/dispatch/config']) expect(routes).toContain(route);
  });

  test('remembered channels are re-announced on a new link and nothing is auto-joined', async ({ page, dispatch, openHarness }) => {
    await openHarness();
    await harnessLogin(page);
    // The first link's sequence has run to its end: a link dropped before that reports nothing.
    await page.waitForFunction(() => window.vp.toasts.some((t) => t.title === 'Dispatch panel ready!'));
    await page.evaluate(() => {
      window.vp.joinChannel('155.1');
      window.vp.startScanning('453.5');
    });
    await dispatch.control('drop');
    await page.waitForFunction(() => window.vp.stats().openedLinks === 2 && window.vp.state.connected);
    await page.waitForFunction(() => window.vp.toasts.filter((t) => t.title === 'Dispatch panel ready!').length === 2);
    const again = await eventsOfLink(dispatch, 1);
    expect(again.filter((e) => e.event !== 'heartbeat').map((e) => [e.event, e.payload])).toEqual([
      ['setDispatchSession', expect.any(String)],
      ['updateUserInfo', expect.objectContaining({ callsign: '2L-319' })],
      ['setSpeakerChannel', '155.1'],
      ['addListeningChannel', '453.5'],
    ]);
    const state = await dispatch.get<{ channels: Record<string, { speakers: number[]; listeners: number[] }> }>('state');
    const id = await page.evaluate(() => window.vp.dispatcherServerId);
    expect(state.channels['155.1'].speakers).toContain(id);
    expect(state.channels['453.5'].listeners).toContain(id);
    expect(state.channels['154.755'].speakers).not.toContain(id);
  });

  test.describe('the ready toast comes one second after the status settles', () => {
    for (const [name, zones] of [
      ['with zones', undefined],
      ['with no zones', {}],
    ] as const) {
      test(name, async ({ page, dispatch, openHarness }) => {
        if (zones) await dispatch.control('set', { zones });
        await dispatch.control('slow', { path: 'GET /radio/dispatch/status', delayMs: 600 });
        await openHarness();
        await harnessLogin(page);
        await page.waitForFunction(() => window.vp.toasts.length === 2);
        const [loading, ready] = await toastsOf(page);
        expect(loading).toMatchObject({ action: 'show', id: 'dispatch-loading', title: 'Loading dispatch data...', type: 'info', duration: 10000 });
        expect(ready).toMatchObject({ action: 'update', id: 'dispatch-loading', title: 'Dispatch panel ready!', type: 'success', duration: 3000 });
        const status = (await dispatch.requests()).find((r) => r.route === 'GET /radio/dispatch/status')!;
        // Answered 600 ms after it arrived (and a configuration fetch follows on an empty board).
        const afterSettled = ready.at - (status.at + 600);
        expect(afterSettled).toBeGreaterThanOrEqual(1000);
        // The exact second is checked on a fake clock in the unit tests; here the page also
        // starts its audio engine and microphone, which a busy machine can hold back.
        expect(afterSettled).toBeLessThan(2600);
      });
    }
  });

  test('an event sent while the link is connecting reaches the server before setDispatchSession', async ({ page, dispatch, openHarness }) => {
    await openHarness();
    await page.evaluate(async () => {
      await window.vp.login('2L-319', '141');
      window.vp.joinChannel('453.5');
    });
    await page.waitForFunction(() => window.vp.state.connected);
    await expect.poll(async () => (await eventsOfLink(dispatch, 0)).length).toBeGreaterThanOrEqual(4);
    expect((await eventsOfLink(dispatch, 0)).slice(0, 4).map((e) => [e.event, e.event === 'updateUserInfo' ? '' : e.payload])).toEqual([
      ['setSpeakerChannel', '453.5'],
      ['updateUserInfo', ''],
      ['setDispatchSession', expect.any(String)],
      ['updateUserInfo', ''],
    ]);
  });
});

test.describe('heartbeat and staleness', () => {
  test('stale 10 to 15 s after the last contact; ping answered by pong also while stale', async ({ page, dispatch, openHarness }) => {
    await page.clock.install();
    await openHarness();
    await harnessLogin(page);
    // The sign-in's join is answered with the channel's state, which counts as contact too.
    await page.waitForFunction(() => window.vp.caches.channelStateCache.get('154.755')?.speakers.includes(window.vp.dispatcherServerId));
    // From here the server gives no sign of life: no heartbeat answers, no readable status.
    await silenceServer(page, dispatch);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000); // far enough ahead that a slow round trip cannot put it in the past
    const contact = await page.evaluate(() => window.vp.core.lastServerContact);
    const pausedAt = await page.evaluate(() => Date.now());
    expect(pausedAt - contact).toBeLessThan(5000);
    // Heartbeat ticks fall 5 s apart; the first one more than 10 s after the contact turns stale.
    await page.clock.runFor(10_000 - (pausedAt - contact));
    expect(await page.evaluate(() => window.vp.state.healthStatus)).toBe('connected');
    await page.clock.runFor(5_000);
    expect(await page.evaluate(() => window.vp.state.healthStatus)).toBe('stale');
    // Three ticks have run since the contact (5 s apart), each sending a heartbeat that went
    // unanswered. A heartbeat carries its tick's page time: a slow sign-in may have sent one before.
    const heartbeatsSinceContact = async () =>
      (await eventsOfLink(dispatch, 0)).filter((e) => e.event === 'heartbeat' && (e.payload as number) > contact).length;
    await expect.poll(heartbeatsSinceContact).toBe(3);

    await dispatch.control('ping');
    await expect.poll(async () => (await eventsOfLink(dispatch, 0)).some((e) => e.event === 'pong')).toBe(true);
    expect(await page.evaluate(() => window.vp.state.healthStatus)).toBe('stale');

    await dispatch.control('heartbeat', { answer: true });
    await page.clock.runFor(5_000);
    await page.waitForFunction(() => window.vp.state.healthStatus === 'connected');
    expect(await page.evaluate(() => window.vp.healthHistory)).toEqual(['disconnected', 'connected', 'stale', 'connected']);
  });
});
