// The settings, broadcast and patch dialogs on the console page against the stand-in server.
import type { Page } from '@playwright/test';
import { animationsDone, expect, hostCalls, openSignedIn, screenshotWithoutToasts, standInHost, test } from './viewsPage';

// Each test signs in first; under the load of a shared machine that alone can take seconds.
test.describe.configure({ timeout: 60_000 });

/** An entry of the open drop-down list, as assistive technology finds it. */
const option = (page: Page, name: string) => page.getByRole('option').filter({ hasText: new RegExp(`^${name}$`) });

const settingsDialog = (page: Page) => page.getByRole('dialog', { name: 'Settings' });
const savedSettings = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('dispatch_settings') ?? '{}'));

async function openSettingsDialog(page: Page) {
  await page.getByRole('button', { name: 'Settings' }).click();
  await expect(settingsDialog(page)).toBeVisible();
  await animationsDone(page);
}

async function capture(page: Page, press: (page: Page) => Promise<void>) {
  const dialog = settingsDialog(page);
  await dialog.locator('[data-capturing]').click();
  await expect(dialog.getByText('Press a key or mouse button…')).toBeVisible();
  await press(page);
  await expect(dialog.locator('[data-capturing="false"]')).toBeVisible();
}

test.describe('settings dialog', () => {
  const captures: Array<[string, (page: Page) => Promise<void>, string, Record<string, unknown>]> = [
    ['a letter', (p) => p.keyboard.press('g'), 'g', { pttType: 'keyboard', pttKey: 'g' }],
    ['the space bar', (p) => p.keyboard.press(' '), ' ', { pttType: 'keyboard', pttKey: ' ' }],
    ['F8', (p) => p.keyboard.press('F8'), 'F8', { pttType: 'keyboard', pttKey: 'F8' }],
    ['the middle button', (p) => p.mouse.down({ button: 'middle' }).then(() => p.mouse.up({ button: 'middle' })), 'Mouse 2', { pttType: 'mouse', pttMouseButton: 2 }],
    ['the right button', (p) => p.mouse.down({ button: 'right' }).then(() => p.mouse.up({ button: 'right' })), 'Mouse 3', { pttType: 'mouse', pttMouseButton: 3 }],
  ];
  for (const [name, press, shown, stored] of captures) {
    test(`captures ${name} and stores it with Save`, async ({ page, dispatch }) => {
      await openSignedIn(page, dispatch.url);
      await openSettingsDialog(page);
      await capture(page, press);
      await expect(settingsDialog(page).locator('kbd')).toHaveText(shown, { useInnerText: false });
      await settingsDialog(page).getByRole('button', { name: 'Save Settings' }).click();
      await expect(settingsDialog(page)).toHaveCount(0);
      expect(await savedSettings(page)).toMatchObject(stored);
    });
  }

  test('a click on Save Settings while capturing saves mouse button 1', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    await settingsDialog(page).locator('[data-capturing]').click();
    await settingsDialog(page).getByRole('button', { name: 'Save Settings' }).click();
    await expect(settingsDialog(page)).toHaveCount(0);
    expect(await savedSettings(page)).toMatchObject({ pttType: 'mouse', pttMouseButton: 1 });
  });

  test('a new callsign reaches the server on save; volumes, switches and theme are stored', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    const dialog = settingsDialog(page);
    await dialog.getByPlaceholder('Your callsign').fill('Unit 9');
    await dialog.getByRole('slider', { name: 'SFX Volume' }).focus();
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
    await expect(dialog.getByText('55%', { exact: true })).toBeVisible();
    await dialog.getByRole('slider', { name: 'Voice Volume' }).focus();
    await page.keyboard.press('Home');
    await expect(dialog.getByText('0%', { exact: true })).toBeVisible();
    // The second switch: automatic folding.
    await dialog.locator('[data-scope="switch"][data-part="control"]').nth(1).click();
    await dialog.locator('[data-scope="select"][data-part="trigger"]').click();
    await option(page, 'Dark Blue').click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark-blue');
    await dispatch.control('clear-log');
    await dialog.getByRole('button', { name: 'Save Settings' }).click();
    expect(await savedSettings(page)).toMatchObject({
      callsign: 'Unit 9',
      sfxVolume: 55,
      voiceVolume: 0,
      autoCollapseChannels: true,
      transmissionLogEnabled: true,
      theme: 'dark-blue',
    });
    await expect(page).toHaveTitle('Vellicor Panel - Unit 9');
    await expect
      .poll(async () => (await dispatch.events()).filter((e) => e.event === 'updateUserInfo').map((e) => (e.payload as { callsign: string }).callsign))
      .toContain('Unit 9');
    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark-blue');
  });

  test('a previewed theme does not outlive Escape', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    await settingsDialog(page).locator('[data-scope="select"][data-part="trigger"]').click();
    await option(page, 'Basic').click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'basic');
    await page.keyboard.press('Escape');
    await expect(settingsDialog(page)).toHaveCount(0);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    expect(await page.evaluate(() => localStorage.getItem('dispatch_theme'))).toBe('dark');
  });

  test('Logout signs out from the dialog', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    await settingsDialog(page).getByRole('button', { name: 'Logout' }).click();
    await expect(page.getByRole('dialog', { name: 'Vellicor' })).toBeVisible();
    await expect(settingsDialog(page)).toHaveCount(0);
  });

  for (const theme of ['dark', 'basic']) {
    test(`looks right in the ${theme} theme`, async ({ page, dispatch }) => {
      await page.addInitScript((t) => localStorage.setItem('dispatch_settings', JSON.stringify({ theme: t })), theme);
      await page.setViewportSize({ width: 1100, height: 900 });
      await openSignedIn(page, dispatch.url);
      await openSettingsDialog(page);
      await screenshotWithoutToasts(page, `settings-${theme}.png`);
      await settingsDialog(page).locator('[data-capturing]').click();
      await screenshotWithoutToasts(page, `settings-capturing-${theme}.png`);
    });
  }
});

test.describe('settings dialog in the desktop host', () => {
  test('a captured mouse button reaches the host, which answers it with get_settings', async ({ page, dispatch }) => {
    await standInHost(page, dispatch.url);
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    const dialog = settingsDialog(page);
    await expect(dialog.locator('#settings-endpoint')).toHaveValue(dispatch.url);
    await expect(dialog.getByText('Desktop App')).toHaveCount(0);
    await screenshotWithoutToasts(page, 'settings-desktop-dark.png');
    await capture(page, (p) => p.mouse.down({ button: 'middle' }).then(() => p.mouse.up({ button: 'middle' })));
    await dialog.getByRole('button', { name: 'Save Settings' }).click();
    // The host numbers the middle button 3.
    const answer = await page.evaluate(() => window.__VELLICOR__!.core.invoke('get_settings'));
    expect(answer).toEqual({ endpoint: dispatch.url, ptt_key: 'T', ptt_type: 'mouse', ptt_mouse_button: 3, has_configured_endpoint: true });
    // The host's values win at the next start.
    await page.evaluate(() => localStorage.setItem('dispatch_settings', JSON.stringify({ pttType: 'keyboard', pttKey: 'x' })));
    await page.reload();
    await page.waitForFunction(() => window.views.state.settings.pttType === 'mouse');
    expect(await page.evaluate(() => window.views.state.settings.pttMouseButton)).toBe(2);
  });

  test('a captured key reaches the host as the browser names it', async ({ page, dispatch }) => {
    await standInHost(page, dispatch.url);
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    await capture(page, (p) => p.keyboard.press('F9'));
    await settingsDialog(page).getByRole('button', { name: 'Save Settings' }).click();
    const pushed = (await hostCalls(page)).filter(([command]) => command === 'update_settings').map(([, args]) => args.newSettings);
    expect(pushed).toEqual([{ endpoint: dispatch.url, ptt_key: 'F9', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true }]);
  });

  test('"Change" leaves the settings for the endpoint dialog', async ({ page, dispatch }) => {
    await standInHost(page, dispatch.url);
    await openSignedIn(page, dispatch.url);
    await openSettingsDialog(page);
    await settingsDialog(page).getByRole('button', { name: 'Change' }).click();
    await expect(settingsDialog(page)).toHaveCount(0);
    expect(await page.evaluate(() => [window.views.state.endpointModalOpen, window.views.state.endpointModalIsFirstLaunch])).toEqual([true, false]);
  });
});

const broadcastDialog = (page: Page) => page.getByRole('dialog', { name: 'Broadcast Alert' });

async function openBroadcastDialog(page: Page, frequency = '155.1') {
  await page.evaluate((f) => window.views.openBroadcast(f), frequency);
  await expect(broadcastDialog(page)).toBeVisible();
  await animationsDone(page);
}

test.describe('broadcast dialog', () => {
  test('shows the target and the server\'s tones; a message of blanks is never sent', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await page.waitForFunction(() => window.views.state.tones.length > 0);
    await openBroadcastDialog(page);
    const dialog = broadcastDialog(page);
    await expect(dialog.getByText('Broadcasting to: Tac 2 (155.1 MHz)')).toBeVisible();
    await expect(dialog.getByLabel('Target Channel')).toHaveValue('Tac 2 (155.1 MHz)');
    await expect(dialog.getByRole('group', { name: 'Alert Tone' }).getByRole('button')).toHaveText(['No Tone', 'ALERT A', 'ALERT B']);
    const send = dialog.getByRole('button', { name: 'Send Broadcast' });
    await expect(send).toBeDisabled();
    await dialog.getByPlaceholder('Enter broadcast message...').fill('   ');
    await expect(send).toBeDisabled();
    await send.click({ force: true });
    await dialog.getByPlaceholder('Enter broadcast message...').press('Enter');
    expect((await dispatch.requests()).filter((r) => r.route === 'POST /radio/dispatch/broadcast')).toEqual([]);
    await expect(dialog).toBeVisible();
  });

  for (const theme of ['dark', 'basic']) {
    test(`looks right in the ${theme} theme`, async ({ page, dispatch }) => {
      await page.addInitScript((t) => localStorage.setItem('dispatch_settings', JSON.stringify({ theme: t })), theme);
      await openSignedIn(page, dispatch.url);
      await page.waitForFunction(() => window.views.state.tones.length > 0);
      await openBroadcastDialog(page, '154.755');
      const dialog = broadcastDialog(page);
      await dialog.getByRole('button', { name: 'ALERT A' }).click();
      await dialog.getByPlaceholder('Enter broadcast message...').fill('All units, 10-33, stand by for traffic.');
      await screenshotWithoutToasts(page, `broadcast-${theme}.png`);
      await dialog.locator('[data-scope="select"][data-part="trigger"]').click();
      await animationsDone(page);
      await screenshotWithoutToasts(page, `broadcast-types-${theme}.png`);
    });
  }

  test('reaches the server with type, message as typed, tone and target, and closes', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await page.waitForFunction(() => window.views.state.tones.length > 0);
    await openBroadcastDialog(page);
    const dialog = broadcastDialog(page);
    await dialog.locator('[data-scope="select"][data-part="trigger"]').click();
    await option(page, 'Priority Alert').click();
    await dialog.getByRole('button', { name: 'ALERT B' }).click();
    await dialog.getByPlaceholder('Enter broadcast message...').fill('  Road closed at Route 68  ');
    await dialog.getByRole('button', { name: 'Send Broadcast' }).click();
    await expect(dialog).toHaveCount(0);
    const sent = (await dispatch.requests()).filter((r) => r.route === 'POST /radio/dispatch/broadcast');
    expect(sent.map((r) => r.body)).toEqual([
      { frequency: '155.1', type: 'Priority Alert', message: '  Road closed at Route 68  ', tone: 'ALERT_B', isPersistent: false, color: null },
    ]);
    await expect(page.getByText('Broadcast sent to 155.1 MHz')).toBeVisible();
  });

  test('a refused broadcast closes the dialog and shows no success', async ({ page, dispatch }) => {
    await dispatch.control('fail', { path: 'POST /radio/dispatch/broadcast', status: 500, body: { error: 'Broadcasts are paused' } });
    await openSignedIn(page, dispatch.url);
    await openBroadcastDialog(page);
    const dialog = broadcastDialog(page);
    await dialog.getByPlaceholder('Enter broadcast message...').fill('Shelter in place');
    await dialog.getByRole('button', { name: 'Send Broadcast' }).click();
    await expect(dialog).toHaveCount(0);
    expect((await dispatch.requests()).filter((r) => r.route === 'POST /radio/dispatch/broadcast')).toHaveLength(1);
    await expect(page.getByText(/Broadcast sent|Broadcasts are paused/)).toHaveCount(0);
  });
});

const patchDialog = (page: Page) => page.getByRole('dialog', { name: 'Frequency Patches' });

async function openPatchDialog(page: Page) {
  await page.evaluate(() => window.views.openPatchPanel());
  await expect(patchDialog(page)).toBeVisible();
  await animationsDone(page);
}

const createRequests = async (dispatch: { requests(): Promise<Array<{ route: string; body?: unknown }>> }) =>
  (await dispatch.requests()).filter((r) => r.route === 'POST /api/patch/create').map((r) => r.body);

test.describe('patch dialog', () => {
  test('creates a patch that the server then lists, and removes it', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openPatchDialog(page);
    const dialog = patchDialog(page);
    await expect(dialog.getByText('No active patches')).toBeVisible();
    const options = dialog.locator('[data-patch-options] button');
    await expect(options).toHaveText(['County / Dispatch 1', 'City / City Main', 'County / Tac 2']);
    await expect(options.first()).toHaveAttribute('title', 'County / Dispatch 1 — 154.755 MHz (active)');
    await dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)').fill('  COUNTY-CITY  ');
    await options.filter({ hasText: 'County / Dispatch 1' }).click();
    const create = dialog.getByRole('button', { name: 'Create Patch' });
    await expect(create).toBeDisabled();
    await options.filter({ hasText: 'City / City Main' }).click();
    await expect(dialog.locator('[data-patch-chip]')).toHaveText(['County / Dispatch 1×', 'City / City Main×']);
    await create.click();
    await expect(dialog.locator('[data-patch-card]')).toHaveCount(1);
    expect(await createRequests(dispatch)).toEqual([{ label: 'COUNTY-CITY', frequencies: [154.755, 453.5] }]);
    const card = dialog.locator('[data-patch-card]');
    await expect(card).toContainText('COUNTY-CITY');
    await expect(card).toContainText('Dispatch 1(County)154.755 MHz');
    await expect(card).toContainText('↔City Main(City)453.5 MHz');
    await expect(dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)')).toHaveValue('');
    await expect(dialog.locator('[data-patch-chip]')).toHaveCount(0);
    await expect(options).toHaveText(['County / Tac 2']);
    await screenshotWithoutToasts(page, 'patches-dark.png');

    await card.getByRole('button', { name: 'Remove patch' }).click();
    await expect(dialog.getByText('No active patches')).toBeVisible();
    const removed = (await dispatch.requests()).filter((r) => r.route === 'POST /api/patch/remove').map((r) => r.body);
    expect(removed).toEqual([{ id: 'patch-1' }]);
  });

  test('a server\'s refusal shows its text and keeps the form', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await dispatch.control('fail', { path: 'POST /api/patch/create', status: 409, body: { error: 'Frequency 154.755 is already patched' } });
    await openPatchDialog(page);
    const dialog = patchDialog(page);
    await dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)').fill('BRIDGE');
    await dialog.locator('[data-patch-options] button').nth(0).click();
    await dialog.locator('[data-patch-options] button').nth(0).click();
    await dialog.getByRole('button', { name: 'Create Patch' }).click();
    await expect(dialog.getByRole('alert')).toHaveText('Frequency 154.755 is already patched');
    await expect(dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)')).toHaveValue('BRIDGE');
    await expect(dialog.locator('[data-patch-chip]')).toHaveCount(2);
    // A refusal without a text shows the status.
    await dispatch.control('fail', { path: 'POST /api/patch/create', status: 503, raw: 'unavailable' });
    await dialog.getByRole('button', { name: 'Create Patch' }).click();
    await expect(dialog.getByRole('alert')).toHaveText('HTTP 503');
  });

  test('a patch with one channel is never sent', async ({ page, dispatch }) => {
    await openSignedIn(page, dispatch.url);
    await openPatchDialog(page);
    const dialog = patchDialog(page);
    await dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)').fill('LONELY');
    await dialog.locator('[data-patch-options] button').first().click();
    const create = dialog.getByRole('button', { name: 'Create Patch' });
    await expect(create).toBeDisabled();
    await create.click({ force: true });
    await dialog.getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)').press('Enter');
    expect(await createRequests(dispatch)).toEqual([]);
    expect(await page.evaluate(() => window.views.state.activePatches.length)).toBe(0);
  });

  test('a failed removal is toasted with the server\'s text and the patch stays', async ({ page, dispatch }) => {
    await dispatch.control('set', { activePatches: [{ id: 'p-9', label: 'FIRE-PD BRIDGE', frequencies: [154.755, 155100] }] });
    await openSignedIn(page, dispatch.url);
    await dispatch.control('fail', { path: 'POST /api/patch/remove', status: 403, body: { error: 'Patch is locked by the supervisor' } });
    await openPatchDialog(page);
    const dialog = patchDialog(page);
    const card = dialog.locator('[data-patch-card="p-9"]');
    await expect(card).toContainText('↔155.100 MHz155.100 MHz');
    await card.getByRole('button', { name: 'Remove patch' }).click();
    await expect(page.locator('[data-scope="toast"]').getByText('Patch is locked by the supervisor')).toBeVisible();
    await expect(card).toBeVisible();
  });

  test('looks right in the basic theme', async ({ page, dispatch }) => {
    await dispatch.control('set', { activePatches: [{ id: 'p-1', label: 'FIRE-PD BRIDGE', frequencies: [154.755, 453.5] }] });
    await page.addInitScript(() => localStorage.setItem('dispatch_settings', JSON.stringify({ theme: 'basic' })));
    await openSignedIn(page, dispatch.url);
    await openPatchDialog(page);
    await patchDialog(page).getByPlaceholder('Patch label (e.g. FIRE-PD BRIDGE)').fill('TAC BRIDGE');
    await patchDialog(page).locator('[data-patch-options] button').first().click();
    await screenshotWithoutToasts(page, 'patches-basic.png');
  });
});
