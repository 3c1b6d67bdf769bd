// The transmission log on the console page against the stand-in server: the column, its filters,
// and the popout windows (picture-in-picture, popup, and the desktop host's TX-log window).
import path from 'node:path';
import type { Page } from '@playwright/test';
import type { TransmissionRecord } from '../../console/core/records';
import { expect, hostCalls, openSignedIn, screenshotDir, standInHost, test } from './viewsPage';

test.describe.configure({ timeout: 60_000 });

type RecordFields = Partial<TransmissionRecord> & { ageMs?: number; lastedMs?: number };

/** Puts a record first in the store's log, as the core does when a talker starts. */
async function addRecord(page: Page, fields: RecordFields) {
  await page.evaluate((f) => {
    const startTime = Date.now() - (f.ageMs ?? 0);
    const speakerId = f.speakerId ?? String(Math.floor(Math.random() * 1000));
    const frequency = f.frequency ?? '154.755';
    const { ageMs: _age, lastedMs, ...rest } = f;
    const record = {
      id: `${speakerId}_${frequency}_${startTime}`,
      speakerId,
      speakerName: `Player ${speakerId}`,
      channelName: 'Dispatch 1',
      zoneName: 'County',
      frequency,
      startTime,
      endTime: lastedMs === undefined ? null : startTime + lastedMs,
      crossChannel: false,
      ...rest,
    };
    window.views.set('transmissions', (list) => [record as never, ...list].slice(0, 100));
  }, fields);
}

const column = (page: Page) => page.locator('[data-txlog-panel]');
const entries = (scope: Page) => scope.locator('[data-txlog-entry]');
const speakers = (scope: Page) => entries(scope).locator('.font-bold');

const reyes = { speakerId: '7', speakerName: 'Officer Reyes', nacId: '141', frequency: '154.755', channelName: 'Dispatch 1' };
const park = { speakerId: '12', speakerName: 'Deputy Park', nacId: '141', frequency: '155.1', channelName: 'Tac 2' };
const medic = { speakerId: '31', speakerName: 'Medic 4', nacId: '293', frequency: '453.5', channelName: 'City Main', zoneName: 'City' };

test.describe('the log column', () => {
  test('lists live and ended entries, ticks live durations, filters, joins and clears', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await expect(column(page).getByText('No transmissions yet')).toBeVisible();
    await page.evaluate(() => window.views.set('scannedChannels', ['453.5']));
    await addRecord(page, { ...medic, ageMs: 90_000, lastedMs: 65_000 });
    await addRecord(page, { ...park, ageMs: 20_000, lastedMs: 3_000 });
    await addRecord(page, { ...reyes, ageMs: 5_000 });
    await expect(speakers(page)).toHaveText(['Officer Reyes', 'Deputy Park', 'Medic 4']);
    await expect(column(page).locator('[data-txlog-live-badge]')).toHaveText('1 live');
    const durations = column(page).locator('[data-txlog-duration]');
    await expect(durations.nth(1)).toHaveText('3s');
    await expect(durations.nth(2)).toHaveText('1:05');
    // The live one grows with the clock.
    const first = Number((await durations.first().textContent())!.replace('s', ''));
    await expect.poll(async () => Number((await durations.first().textContent())!.replace('s', ''))).toBeGreaterThan(first);
    await expect(entries(page).first()).toContainText('County / Dispatch 1');
    await page.screenshot({ path: path.join(screenshotDir, 'txlog-column-dark.png') });

    await column(page).getByRole('button', { name: 'Channel' }).click();
    await expect(speakers(page)).toHaveText(['Officer Reyes']);
    await column(page).getByRole('button', { name: 'Monitored' }).click();
    await expect(speakers(page)).toHaveText(['Officer Reyes', 'Medic 4']);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('dispatch_settings')!).transmissionLogFilter)).toBe('monitored');
    await column(page).getByRole('button', { name: 'All' }).click();

    // The joined channel's entry has no Join; another's joins through the server.
    await expect(entries(page).first().getByRole('button', { name: 'Join Dispatch 1' })).toHaveCount(0);
    await column(page).getByRole('button', { name: 'Join Tac 2' }).click();
    await expect.poll(async () => (await dispatch.events()).filter((e) => e.event === 'setSpeakerChannel').map((e) => e.payload)).toContain('155.1');
    await expect(column(page).getByRole('button', { name: 'Join Tac 2' })).toHaveCount(0);
    await expect(column(page).getByRole('button', { name: 'Join Dispatch 1' })).toHaveCount(1);

    await column(page).getByRole('button', { name: 'Channel' }).click();
    await column(page).getByRole('button', { name: 'Clear log' }).click();
    await column(page).getByRole('button', { name: 'All' }).click();
    await expect(column(page).getByText('No transmissions yet')).toBeVisible();
    expect(await page.evaluate(() => window.views.state.transmissions.length)).toBe(0);
  });

  test('folds to a strip that shows live traffic and keeps the fold across a reload', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await addRecord(page, { ...reyes, ageMs: 1_000 });
    await column(page).getByText('TX Log', { exact: true }).click();
    await expect(column(page)).toHaveAttribute('data-txlog-panel', 'collapsed');
    expect((await column(page).boundingBox())!.width).toBeLessThanOrEqual(40);
    await expect(column(page).locator('[data-txlog-live-dot]')).toBeVisible();
    await page.screenshot({ path: path.join(screenshotDir, 'txlog-strip-dark.png'), clip: { x: 0, y: 0, width: 400, height: 400 } });
    await page.reload();
    await expect(page.locator('[data-txlog-panel]')).toHaveAttribute('data-txlog-panel', 'collapsed');
    await page.getByRole('button', { name: 'Expand TX Log' }).click();
    await expect(column(page)).toHaveAttribute('data-txlog-panel', 'expanded');
    expect((await column(page).boundingBox())!.width).toBe(280);
  });

  test('the header folds by Enter and Space with the focus on it, and the strip unfolds it the same way', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    const headerToggle = column(page).getByRole('button', { name: /^TX Log/ });
    const strip = column(page).getByRole('button', { name: 'Expand TX Log' });
    for (const key of ['Enter', 'Space']) {
      await headerToggle.focus();
      await expect(headerToggle).toBeFocused();
      await page.keyboard.press(key);
      await expect(column(page)).toHaveAttribute('data-txlog-panel', 'collapsed');
      // The focus follows the fold, so the same key opens it again.
      await expect(strip).toBeFocused();
      await page.keyboard.press(key);
      await expect(column(page)).toHaveAttribute('data-txlog-panel', 'expanded');
      await expect(headerToggle).toBeFocused();
    }
  });

  test('switching the log off in the settings removes the column', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await page.getByRole('button', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.locator('[data-scope="switch"][data-part="control"]').first().click();
    await dialog.getByRole('button', { name: 'Save Settings' }).click();
    await expect(column(page)).toHaveCount(0);
  });
});

test.describe('live transmissions from the server', () => {
  test('a talker on the board opens a live entry and its end closes it', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await dispatch.control('talk', { serverId: 7, frequency: 154.755, state: true });
    await expect(speakers(page)).toHaveText(['Officer Reyes']);
    await expect(entries(page).first()).toHaveAttribute('data-live', 'true');
    await expect(column(page).locator('[data-txlog-live-badge]')).toHaveText('1 live');
    await dispatch.control('talk', { serverId: 7, frequency: 154.755, state: false });
    await expect(entries(page).first()).toHaveAttribute('data-live', 'false');
  });

  test('the log keeps the newest 100 transmissions', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    for (let i = 0; i < 101; i++) {
      await dispatch.control('talk', { serverId: 7, frequency: 154.755, state: true });
      await dispatch.control('talk', { serverId: 7, frequency: 154.755, state: false });
    }
    await expect(entries(page)).toHaveCount(100, { timeout: 10_000 });
  });
});

/** Opens the log's own window and hands back its page. */
async function popOut(page: Page) {
  const opened = page.context().waitForEvent('page');
  await column(page).getByRole('button', { name: 'Pop out TX Log' }).click();
  const popout = await opened;
  await expect(column(page)).toHaveCount(0);
  return popout;
}

test.describe('the log in a window of its own, in a browser', () => {
  const ways: Array<[string, boolean]> = [
    ['picture-in-picture', true],
    ['popup', false],
  ];
  for (const [way, pictureInPicture] of ways) {
    test(`${way}: shows the same log on the same store and brings the column back when closed`, async ({ page, dispatch }) => {
      if (!pictureInPicture) await page.addInitScript(() => delete (window as { documentPictureInPicture?: unknown }).documentPictureInPicture);
      await openSignedIn(page, dispatch.url);
      await addRecord(page, { ...reyes, ageMs: 2_000 });
      const popout = await popOut(page);
      await expect(speakers(popout)).toHaveText(['Officer Reyes']);
      expect(await popout.title()).toBe('TX Log');
      await expect(popout.locator('html')).toHaveAttribute('data-theme', 'dark');
      // A talker on the server reaches the window through the same store.
      await dispatch.control('talk', { serverId: 12, frequency: 155.1, state: true });
      await expect(speakers(popout)).toHaveText(['Deputy Park', 'Officer Reyes']);
      await expect(popout.locator('[data-txlog-live-badge]')).toHaveText('2 live');
      await popout.screenshot({ path: path.join(screenshotDir, `txlog-${way}-dark.png`) });
      // The same store: a filter or join here acts on the main page.
      await popout.getByRole('button', { name: 'Channel' }).click();
      await expect(speakers(popout)).toHaveText(['Officer Reyes']);
      expect(await page.evaluate(() => window.views.state.settings.transmissionLogFilter)).toBe('current');
      await popout.getByRole('button', { name: 'All' }).click();
      await page.evaluate(() => window.views.set('settings', 'theme', 'basic'));
      await expect(popout.locator('html')).toHaveAttribute('data-theme', 'basic');
      await popout.screenshot({ path: path.join(screenshotDir, `txlog-${way}-basic.png`) });
      await popout.getByRole('button', { name: 'Clear log' }).click();
      await expect(popout.getByText('No transmissions yet')).toBeVisible();
      expect(await page.evaluate(() => window.views.state.transmissions.length)).toBe(0);
      await popout.close();
      await expect(column(page)).toBeVisible();
    });
  }

  test('a refused popup keeps the log in the column', async ({ page, dispatch }) => {
    await page.addInitScript(() => {
      delete (window as { documentPictureInPicture?: unknown }).documentPictureInPicture;
      window.open = () => null;
    });
    await openSignedIn(page, dispatch.url);
    await column(page).getByRole('button', { name: 'Pop out TX Log' }).click();
    await expect(column(page)).toBeVisible();
    await expect(column(page)).toHaveAttribute('data-txlog-panel', 'expanded');
  });
});

test.describe('the TX-log window of the desktop host', () => {
  test('follows the main page over the txlog channel and tells it when it closes', async ({ page, dispatch }) => {
    await standInHost(page, dispatch.url);
    await openSignedIn(page, dispatch.url);
    await addRecord(page, { ...reyes, ageMs: 3_000 });
    await addRecord(page, { ...medic, ageMs: 30_000, lastedMs: 12_000 });
    const popout = await popOut(page);
    // The window exists before its first page commits: its address is waited for, not read once.
    await expect(popout).toHaveURL(/\/index\.html\?popout=txlog/);
    await expect(speakers(popout)).toHaveText(['Medic 4', 'Officer Reyes']);
    await expect(popout.locator('[data-txlog-live-badge]')).toHaveText('1 live');
    // No sign-in, no start-up, no filters in the window.
    await expect(popout.getByRole('dialog')).toHaveCount(0);
    await expect(popout.getByRole('button', { name: 'Channel' })).toHaveCount(0);
    await page.screenshot({ path: path.join(screenshotDir, 'txlog-main-while-popped-out.png') });

    // New records from the server, the end of a transmission and the theme follow.
    await dispatch.control('talk', { serverId: 12, frequency: 155.1, state: true });
    await expect(speakers(popout)).toHaveText(['Deputy Park', 'Medic 4', 'Officer Reyes']);
    await page.evaluate(() => window.views.set('transmissions', 2, 'endTime', Date.now()));
    await expect(popout.locator('[data-txlog-live-badge]')).toHaveText('1 live');
    await popout.screenshot({ path: path.join(screenshotDir, 'txlog-window-dark.png') });
    await page.evaluate(() => window.views.set('settings', 'theme', 'basic'));
    await expect(popout.locator('html')).toHaveAttribute('data-theme', 'basic');
    await popout.screenshot({ path: path.join(screenshotDir, 'txlog-window-basic.png') });

    // Join asks the main page, which joins; the entry of the new channel loses its Join.
    await popout.getByRole('button', { name: 'Join Tac 2' }).click();
    await expect.poll(() => page.evaluate(() => window.views.state.currentChannel)).toBe('155.1');
    await expect(popout.getByRole('button', { name: 'Join Tac 2' })).toHaveCount(0);

    // Clearing here empties only this window; clearing in the main page empties both.
    await popout.getByRole('button', { name: 'Clear log' }).click();
    await expect(popout.getByText('Waiting for transmissions...')).toBeVisible();
    expect(await page.evaluate(() => window.views.state.transmissions.length)).toBe(3);
    await addRecord(page, { ...reyes, ageMs: 0 });
    await expect(entries(popout)).toHaveCount(4);
    await page.evaluate(() => window.views.set('transmissions', []));
    await expect(popout.getByText('Waiting for transmissions...')).toBeVisible();

    await popout.close({ runBeforeUnload: true });
    await expect(column(page)).toBeVisible();
    expect((await hostCalls(page)).map(([command]) => command).filter((c) => c.endsWith('txlog_popout'))).toEqual([
      'show_txlog_popout',
      'hide_txlog_popout',
    ]);
  });

  test('switching the log off while popped out closes the window', async ({ page, dispatch }) => {
    await standInHost(page, dispatch.url);
    await openSignedIn(page, dispatch.url);
    const popout = await popOut(page);
    await expect(popout.getByText('Waiting for transmissions...')).toBeVisible();
    const closed = popout.waitForEvent('close');
    await page.evaluate(() => window.views.set('settings', 'transmissionLogEnabled', false));
    await closed;
    expect((await hostCalls(page)).map(([command]) => command)).toContain('hide_txlog_popout');
  });
});
