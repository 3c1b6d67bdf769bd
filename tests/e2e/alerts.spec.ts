// Alerts, tones, broadcasts, notifications and patches against the stand-in server, which
// announces every alert and broadcast to all consoles with a notification and the alert's tone.
import type { Page } from '@playwright/test';
import type { AlertDefinition } from '../../console/core/records';
import { expect, failStatusPolls, test, type StandIn } from './fixtures';
import { consoleOnBoard, eventsHandled, eventsOfLink, playedTones, snapshot, toastsOf } from './harness/drive';

async function posted(dispatch: StandIn, route: string) {
  return (await dispatch.requests()).filter((r) => r.route === route).map((r) => r.body);
}

async function toasts(page: Page) {
  return (await toastsOf(page)).filter((t) => t.id === undefined).map((t) => [t.title, t.type]);
}

/**
 * The console skips a server tone within 500 ms of playing it (checked to the millisecond on a
 * fake clock in the unit tests); a busy page can handle the echo later than that, so here the
 * window is wider.
 */
function widenEchoWindow(page: Page) {
  return page.evaluate(() => (window.vp.core.toneEchoWindowMs = 2000));
}

function trigger(page: Page, frequency: string, alertName: string) {
  return page.evaluate(
    ([f, name]) => window.vp.triggerAlert(f, window.vp.state.alerts.find((a: AlertDefinition) => a.name === name)!),
    [frequency, alertName],
  );
}

test('a toggle alert goes on and off with its tones, its echo is not played twice, and a one-shot alert plays once', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  const signal100 = (await snapshot(page)).alerts.find((a) => a.name === 'Signal 100')!;
  await widenEchoWindow(page);
  // A status answer handled late would put back the board from before each change.
  await failStatusPolls(page, dispatch);

  await trigger(page, '154.755', 'Signal 100');
  expect(await posted(dispatch, 'POST /radio/dispatch/alert/trigger')).toEqual([{ frequency: '154.755', alertType: 'Signal 100', alertConfig: signal100.raw }]);
  expect((await snapshot(page)).activeAlerts).toEqual({ '154.755': 'Signal 100' });
  await eventsHandled(dispatch);
  expect(await toasts(page)).toContainEqual(['Signal 100 activated on 154.755 MHz', 'warning']);
  // The server's tone came back at once: skipped as the echo of the console's own.
  expect(await playedTones(page)).toEqual(['ALERT_A']);

  // Once the window has passed on the page's clock, the same tone is the server's own.
  await page.waitForFunction(() => Date.now() - window.vp.core.localToneStamps.get('ALERT_A')! >= window.vp.core.toneEchoWindowMs);
  await dispatch.control('emit', { event: 'serverTone', payload: { tone: 'ALERT_A' } });
  await expect.poll(() => playedTones(page)).toEqual(['ALERT_A', 'ALERT_A']);

  await trigger(page, '154.755', 'Signal 100');
  expect((await snapshot(page)).activeAlerts).toEqual({});
  await eventsHandled(dispatch);
  expect(await toasts(page)).toContainEqual(['Signal 100 cleared on 154.755 MHz', 'success']);
  expect(await playedTones(page)).toEqual(['ALERT_A', 'ALERT_A', 'ALERT_B']);

  await trigger(page, '154.755', 'Attention Tone');
  await eventsHandled(dispatch);
  expect(await toasts(page)).toContainEqual(['Attention Tone on 154.755 MHz', 'info']);
  expect(await playedTones(page)).toEqual(['ALERT_A', 'ALERT_A', 'ALERT_B', 'ALERT_C']);
  expect(await posted(dispatch, 'POST /radio/dispatch/alert/oneshot')).toHaveLength(1);
});

test('a refused toggle alert stays as it was and says nothing', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  await dispatch.control('fail', { path: 'POST /radio/dispatch/alert/trigger', status: 403 });
  await trigger(page, '154.755', 'Signal 100');
  expect((await snapshot(page)).activeAlerts).toEqual({});
  expect(await toasts(page)).toEqual([]);
});

test('broadcasts: the tone rules, the toggle mark with its pre-clear, and a refusal', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  await widenEchoWindow(page);
  await page.evaluate(() => window.vp.startScanning('155.1'));
  await dispatch.control('set', { activeAlerts: { '155.1': { name: 'Attention Tone' } } });
  await page.waitForFunction(() => window.vp.state.activeAlerts['155.1'] === 'Attention Tone');
  await failStatusPolls(page, dispatch);

  const sent = await page.evaluate(() => window.vp.sendBroadcast({ type: 'Signal 100', message: 'All units hold', tone: 'none', frequency: '155.100' }));
  expect(sent).toBe(true);
  const requests = (await dispatch.requests()).filter((r) => r.route.startsWith('POST /radio/dispatch/') && r.route !== 'POST /radio/dispatch/auth');
  expect(requests.map((r) => [r.route, r.body])).toEqual([
    ['POST /radio/dispatch/alert/clear', { frequency: '155.1' }],
    ['POST /radio/dispatch/broadcast', { frequency: '155.1', type: 'Signal 100', message: 'All units hold', tone: 'ALERT_A', isPersistent: true, color: '#ff0000' }],
  ]);
  expect((await snapshot(page)).activeAlerts).toEqual({ '155.1': 'Signal 100' });
  await eventsHandled(dispatch);
  expect(await toasts(page)).toContainEqual(['All units hold', 'info']);
  expect(await toasts(page)).toContainEqual(['Broadcast sent to 155.1 MHz', 'success']);
  // Played for the broadcast; its echo from the server skipped.
  expect(await playedTones(page)).toEqual(['ALERT_A']);

  await dispatch.control('fail', { path: 'POST /radio/dispatch/broadcast', status: 500 });
  const before = (await toasts(page)).length;
  const refused = await page.evaluate(() => window.vp.sendBroadcast({ type: 'Notice', message: 'x', tone: 'ALERT_B', frequency: '453.5' }));
  expect(refused).toBe(false);
  await eventsHandled(dispatch);
  expect((await toasts(page)).length).toBe(before);
  expect(await playedTones(page)).toEqual(['ALERT_A']);
});

test('patches: created and removed with the server answers and errors; a new patch takes scanned members into the joined channel', async ({
  page,
  dispatch,
  openHarness,
}) => {
  const id = await consoleOnBoard(page, openHarness);
  await failStatusPolls(page, dispatch);
  await page.evaluate(() => window.vp.startScanning('155.1'));
  await page.waitForFunction(() => window.vp.state.scannedChannels.includes('155.1'));

  const tooSmall = await page.evaluate(() => window.vp.createPatch('Alone', [154.755]));
  expect(tooSmall).toEqual({ success: false, error: 'A patch needs at least two channels' });
  await dispatch.control('fail', { path: 'POST /api/patch/create', status: 409, raw: '{}' });
  expect(await page.evaluate(() => window.vp.createPatch('Busy', [154.755, 155.1]))).toEqual({ success: false, error: 'HTTP 409' });

  expect(await page.evaluate(() => window.vp.createPatch('Main and Tac', [154.755, 155.1]))).toEqual({ success: true });
  expect(await posted(dispatch, 'POST /api/patch/create')).toContainEqual({ label: 'Main and Tac', frequencies: [154.755, 155.1] });
  await page.waitForFunction(() => window.vp.state.activePatches.length === 1);
  const board = await snapshot(page);
  expect(board.activePatches).toEqual([{ id: 'patch-1', label: 'Main and Tac', frequencies: [154.755, 155.1] }]);
  expect(board.scannedChannels).toEqual([]);
  const events = (await eventsOfLink(dispatch, 0)).map((e) => [e.event, e.payload]);
  expect(events.filter(([event]) => event === 'removeListeningChannel')).toEqual([['removeListeningChannel', '155.1']]);
  const server = await dispatch.get<{ channels: Record<string, { listeners: number[] }> }>('state');
  expect(server.channels['155.1'].listeners).not.toContain(id);

  // Traffic on the patched channel now counts as the joined channel's.
  await dispatch.control('talk', { serverId: 31, frequency: 155.1, state: true });
  await expect.poll(() => page.evaluate(() => [window.vp.core.followedTalker, window.vp.core.mainChannelBusy])).toEqual([31, true]);

  expect(await page.evaluate(() => window.vp.removePatch('nope'))).toEqual({ success: false, error: 'Patch not found' });
  expect(await page.evaluate(() => window.vp.removePatch('patch-1'))).toEqual({ success: true });
  await page.waitForFunction(() => window.vp.state.activePatches.length === 0);
  expect((await snapshot(page)).scannedChannels).toEqual([]);
});

test('notifications: shown for monitored frequencies and those without one, never for others', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  const notify = (payload: unknown) => dispatch.control('emit', { event: 'dispatchNotification', payload });
  await notify({ type: 'alert_activated', message: 'Elsewhere', frequency: 453.5, tone: 'ALERT_A' });
  await notify({ type: 'tone_triggered', message: 'Tone on Dispatch 1', frequency: '154.7550', tone: 'ALERT_C' });
  await notify({ type: 'broadcast_alert', message: 'Countywide', tone: 'ALERT_A' });
  await eventsHandled(dispatch);
  expect(await toasts(page)).toEqual([
    ['Tone on Dispatch 1', 'success'],
    ['Countywide', 'info'],
  ]);
  expect(await playedTones(page)).toEqual(['ALERT_C']);
});

test('the tone list offers the server tones without the console tones', async ({ page, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  expect((await snapshot(page)).tones).toEqual([
    { id: 'ALERT_A', name: 'ALERT A' },
    { id: 'ALERT_B', name: 'ALERT B' },
  ]);
});
