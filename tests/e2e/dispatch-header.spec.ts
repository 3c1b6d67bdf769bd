// The dispatch header in the full console against the stand-in server: link health through
// connect, stale and disconnect, the counts, the version and microphone warnings, the update
// button of the desktop host through an update, the patches badge, and the buttons by mouse and by keyboard.
import type { Page } from '@playwright/test';
import { expect, signInWithNac, silenceServer, test, type StandIn } from './fixtures';
import { holdByMouseThenSpace, tabOrder } from './pressing';

const header = (page: Page) => page.locator('header');
const healthDot = (page: Page) => header(page).getByRole('img', { name: /^Connection: / });
const statusWord = (page: Page) => header(page).locator('[data-header-counts] > span').last();

async function signedIn(page: Page, dispatch: StandIn) {
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await expect(healthDot(page)).toHaveAccessibleName('Connection: Connected');
  await expect(page.locator('.channel-card')).toHaveCount(4);
}

// The browser's own answer differs from run to run (the fake device may be granted before the
// engine asks), so the warning tests refuse the microphone themselves.
async function refuseMicrophone(page: Page) {
  await page.addInitScript(() => {
    const query = navigator.permissions.query.bind(navigator.permissions);
    navigator.permissions.query = (descriptor: PermissionDescriptor) =>
      descriptor.name === ('microphone' as PermissionName) ? Promise.resolve({ state: 'denied' } as PermissionStatus) : query(descriptor);
  });
}

async function expectHealth(page: Page, word: string, colour: string) {
  await expect(healthDot(page)).toHaveAccessibleName(`Connection: ${word}`);
  await expect(healthDot(page)).toHaveCSS('background-color', colour);
  await expect(statusWord(page)).toHaveText(`Status: ${word}`);
  await expect(statusWord(page).locator('.font-bold')).toHaveCSS('color', colour);
}

const green = 'rgb(34, 197, 94)';
const yellow = 'rgb(234, 179, 8)';
const red = 'rgb(239, 68, 68)';

test('the status turns Stale after 10 s without server contact and Connected again when contact returns', async ({ page, dispatch }) => {
  await page.clock.install();
  await signedIn(page, dispatch);
  await expectHealth(page, 'Connected', green);
  // The channel's state answering the sign-in's join counts as contact too.
  await expect.poll(async () => (await dispatch.events()).some((e) => e.event === 'setSpeakerChannel')).toBe(true);
  await silenceServer(page, dispatch);
  // A second ahead, so that a slow round trip cannot leave the pause in the past.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.clock.runFor(15_000);
  await expectHealth(page, 'Stale', yellow);
  await dispatch.control('heartbeat', { answer: true });
  await page.clock.runFor(5_000);
  await expectHealth(page, 'Connected', green);
});

test('the status follows a dropped link to Disconnected and back to Connected', async ({ page, dispatch }) => {
  await signedIn(page, dispatch);
  await dispatch.control('refuse-links', { count: 1 });
  await dispatch.control('drop');
  await expectHealth(page, 'Disconnected', red);
  await expectHealth(page, 'Connected', green);
});

test('callsign and counts follow the board', async ({ page, dispatch }) => {
  await signedIn(page, dispatch);
  await expect(header(page)).toContainText('2L-319');
  const counts = header(page).locator('[data-header-counts] > span');
  await expect(counts).toHaveText(['Users: 4', 'Channels: 4', 'Zones: 2', 'Status: Connected']);
  await dispatch.control('player-join', { serverId: 40, frequency: '453.5', name: 'Engine 9' });
  await expect(counts.first()).toHaveText('Users: 5');
});

test('in a browser: the version warning, the microphone warning and no update button', async ({ page, dispatch }) => {
  await refuseMicrophone(page);
  await signedIn(page, dispatch);
  const version = header(page).locator('[data-version-chip]');
  await expect(version).toHaveText('v5.8 ≠ v2.4.1');
  await expect(version).toHaveAttribute('title', 'Panel v5.8 / Server v2.4.1 — consider updating');
  await expect(version.getByRole('button')).toHaveCount(0);
  const mic = header(page).locator('[data-mic-chip]');
  await expect(mic).toHaveText('Mic denied — Get Desktop App or edit Chrome flags');
  await expect(mic.getByRole('link', { name: 'Get Desktop App' })).toHaveAttribute('href', `${dispatch.url}/radio/dispatch/installer`);
  await expect(mic.getByRole('link', { name: 'edit Chrome flags' })).toHaveAttribute('target', '_blank');
});

test('in the desktop host: the update button follows the host’s update by mouse and by keyboard, and no microphone warning', async ({ page, dispatch }) => {
  // A host whose update check waits until the test settles it.
  await page.addInitScript((endpoint) => {
    const w = window as unknown as { __VELLICOR__: unknown; updateCalls: unknown[]; settleUpdate?: (error: string | null) => void };
    w.updateCalls = [];
    w.__VELLICOR__ = {
      core: {
        invoke: async (command: string, args: unknown) => {
          if (command === 'get_settings') return { endpoint, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true };
          if (command !== 'check_for_update') return null;
          w.updateCalls.push(args);
          return new Promise((resolve, reject) => {
            w.settleUpdate = (error) => (error === null ? resolve({ updated: true }) : reject(error));
          });
        },
      },
      event: { listen: async () => () => {} },
    };
  }, dispatch.url);
  const settle = (error: string | null) => page.evaluate((e) => (window as unknown as { settleUpdate: (e: string | null) => void }).settleUpdate(e), error);
  const calls = () => page.evaluate(() => (window as unknown as { updateCalls: unknown[] }).updateCalls.length);
  await signedIn(page, dispatch);
  await expect(header(page).locator('[data-mic-chip]')).toHaveCount(0);
  const update = header(page).locator('[data-version-chip]').getByRole('button');
  await expect(update).toHaveText('Update');
  await expect(update).toHaveAttribute('title', 'Download and install the latest version');

  await update.click();
  await expect(update).toHaveText('Updating...');
  await expect(update).toBeDisabled();
  expect(await page.evaluate(() => (window as unknown as { updateCalls: unknown[] }).updateCalls)).toEqual([{ endpoint: dispatch.url }]);
  await settle('Signature check failed');
  await expect(update).toHaveText('Retry');
  await expect(update).toHaveAttribute('title', 'Signature check failed');

  for (const key of ['Enter', 'Space']) {
    await update.focus();
    await page.keyboard.press(key);
    await expect(update).toHaveText('Updating...');
    await settle(key === 'Enter' ? 'Download failed' : null);
  }
  await expect(update).toHaveText('Restarting...');
  await expect(update).toBeDisabled();
  expect(await calls()).toBe(3);
});

test('the patches badge counts the server’s patches and goes with the last one', async ({ page, dispatch }) => {
  await signedIn(page, dispatch);
  const patches = header(page).getByRole('button', { name: 'Frequency Patches' });
  await expect(patches.locator('[data-patch-count]')).toHaveCount(0);
  await dispatch.control('set', { activePatches: [{ id: 'p1', label: 'Main and tac', frequencies: [154.755, 155.1] }] });
  await expect(patches.locator('[data-patch-count]')).toHaveText('1');
  await expect(page.locator('.channel-card[data-frequency="155.1"]').getByTitle('Patched')).toBeVisible();
  await dispatch.control('set', { activePatches: [] });
  await expect(patches.locator('[data-patch-count]')).toHaveCount(0);
});

test('the header’s controls in Tab order with their labels; PTT held by mouse or Space talks on the joined channel', async ({ page, dispatch }) => {
  await refuseMicrophone(page);
  await signedIn(page, dispatch);
  await header(page).getByRole('link', { name: 'Get Desktop App' }).focus();
  expect(await tabOrder(page, 5)).toEqual(['Get Desktop App', 'edit Chrome flags', 'Frequency Patches', 'Settings', 'PTT']);
  const ptt = header(page).getByRole('button', { name: 'PTT' });
  await expect(ptt).toHaveAttribute('title', 'Push to Talk — hold to transmit on current channel (key: T)');
  await dispatch.control('clear-log');
  const talking = async () => (await dispatch.events()).filter((e) => e.event === 'setTalking').map((e) => e.payload);
  await holdByMouseThenSpace(page, ptt, talking, true, false);
});

test('the pointer crossing the header PTT leaves a transmission that the PTT key or a held Space on the button keyed', async ({ page, dispatch }) => {
  await signedIn(page, dispatch);
  await dispatch.control('clear-log');
  const talking = async () => (await dispatch.events()).filter((e) => e.event === 'setTalking').map((e) => e.payload);
  const ptt = header(page).getByRole('button', { name: 'PTT' });
  const box = (await ptt.boundingBox())!;
  const crossThePtt = async () => {
    await page.mouse.move(box.x - 40, box.y + box.height / 2);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height + 60, { steps: 4 });
    // The page has handled the moves; a release would have turned the button idle at once.
    expect(await ptt.getAttribute('aria-pressed')).toBe('true');
  };

  // The console's push-to-talk key (T) keys the joined channel while the page has the focus.
  await page.locator('body').click({ position: { x: 5, y: 300 } });
  await page.keyboard.down('t');
  await expect.poll(talking).toEqual([true]);
  await crossThePtt();
  await page.keyboard.up('t');
  await expect.poll(talking).toEqual([true, false]);

  await ptt.focus();
  await page.keyboard.down(' ');
  await expect.poll(talking).toEqual([true, false, true]);
  await crossThePtt();
  await page.keyboard.up(' ');
  await expect.poll(talking).toEqual([true, false, true, false]);
});
