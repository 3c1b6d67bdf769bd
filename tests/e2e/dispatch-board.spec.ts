// The zones board in the full console against the stand-in server: channel cards, user rows and
// their menus and dialogs by mouse and by keyboard, what reaches the server, dragging users
// between channels, and folding that survives a reload.
import type { Locator, Page } from '@playwright/test';
import { expect, signInWithNac, test, type StandIn } from './fixtures';
import { foldFaults, recordFold } from './cardFold.mjs';
import { holdByMouseThenSpace, tabOrder } from './pressing';

/** Signed in on the basic scenario, the first channel (154.755) joined and the status merged. */
async function onTheBoard(page: Page, dispatch: StandIn) {
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await expect(card(page, '154.755').getByRole('button', { name: 'Leave channel' })).toBeVisible();
  await expect(row(page, '154.755', '7')).toBeVisible();
  // The card shows the join before the server has it; a test that clears the log next must not
  // find that join among its own events.
  await expect.poll(() => sent(dispatch, ['setSpeakerChannel'])).toContainEqual(['setSpeakerChannel', '154.755']);
}

const card = (page: Page, frequency: string) => page.locator(`.channel-card[data-frequency="${frequency}"]`);
const row = (page: Page, frequency: string, userId: string) => card(page, frequency).locator(`[data-user-id="${userId}"]`);
const openPopover = (page: Page) => page.locator('[data-scope="popover"][data-part="content"][data-state="open"]');
const openDialog = (page: Page) => page.locator('[data-scope="dialog"][data-part="content"][data-state="open"]');

/** What this console's link sent, by event name, with payloads, in order. */
async function sent(dispatch: StandIn, names: string[]) {
  return (await dispatch.events()).filter((e) => names.includes(e.event)).map((e) => [e.event, e.payload]);
}

async function requestsTo(dispatch: StandIn, route: string) {
  return (await dispatch.requests()).filter((r) => r.route === route).map((r) => r.body);
}

const channelEvents = ['setSpeakerChannel', 'addListeningChannel', 'removeListeningChannel'];

test.describe('channel card', () => {
  test('join, scan and leave by mouse reach the server as the core’s events', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dispatch.control('clear-log');
    const tac = card(page, '155.1');
    await tac.getByRole('button', { name: 'Scan channel' }).click();
    await expect(tac.getByRole('button', { name: 'Stop scanning' })).toHaveAttribute('aria-pressed', 'true');
    await tac.getByRole('button', { name: 'Stop scanning' }).click();
    await tac.getByRole('button', { name: 'Join channel' }).click();
    await expect(tac.getByRole('button', { name: 'Leave channel' })).toBeVisible();
    // The joined channel offers neither scanning nor its own push-to-talk.
    await expect(tac.getByRole('button')).toHaveText(['▼Tac 2', '', '']);
    await expect(card(page, '154.755').getByRole('button', { name: 'Scan channel' })).toBeVisible();
    await tac.getByRole('button', { name: 'Leave channel' }).click();
    await expect(tac.getByRole('button', { name: 'Join channel' })).toBeVisible();
    await expect
      .poll(() => sent(dispatch, channelEvents))
      .toEqual([
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
        ['setSpeakerChannel', null],
      ]);
  });

  test('folding and unfolding slide the body between its content’s height and none', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const fold = await page.evaluate(recordFold, { frequency: '154.755', ms: 600 });
    await expect(card(page, '154.755')).toHaveAttribute('data-collapsed', 'true');
    const unfold = await page.evaluate(recordFold, { frequency: '154.755', ms: 600 });
    await expect(card(page, '154.755')).toHaveAttribute('data-collapsed', 'false');
    expect(foldFaults(fold, unfold)).toEqual([]);
  });

  test('the same by keyboard: Tab walks the card’s controls in order, Enter and Space press them', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dispatch.control('clear-log');
    const tac = card(page, '155.1');
    await tac.getByRole('button', { name: 'Tac 2' }).focus();
    expect(await tabOrder(page, 5)).toEqual(['▼Tac 2', 'Join channel', 'Scan channel', 'Hold to transmit on this channel', 'Channel actions']);

    await tac.getByRole('button', { name: 'Scan channel' }).focus();
    await page.keyboard.press('Space');
    await expect(tac.getByRole('button', { name: 'Stop scanning' })).toBeFocused();
    await page.keyboard.press('Enter');
    await tac.getByRole('button', { name: 'Join channel' }).focus();
    await page.keyboard.press('Enter');
    await expect(tac.getByRole('button', { name: 'Leave channel' })).toBeFocused();
    await expect
      .poll(() => sent(dispatch, channelEvents))
      .toEqual([
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
      ]);
  });

  test('a trunked channel offers only joining; its frequency line says so', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const trunk = card(page, '460');
    await expect(trunk.getByRole('button')).toHaveCount(2);
    await expect(trunk.getByRole('button', { name: 'Join channel' })).toBeVisible();
    await expect(trunk).toContainText('460 MHz (Trunked)');
    await expect(trunk.locator('[data-user-id="31"]')).toContainText('Medic 4');
  });

  // Each hold is a transmission of its own on the card's channel; the end goes 350 ms after the release.
  test('hold-to-talk on a card talks on its channel by mouse and by a held Space', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dispatch.control('clear-log');
    const hold = card(page, '155.1').getByRole('button', { name: 'Hold to transmit on this channel' });
    const on = ['setTalking', { state: true, frequency: '155.1' }];
    const off = ['setTalking', { state: false, frequency: '155.1' }];
    await holdByMouseThenSpace(page, hold, () => sent(dispatch, ['setTalking']), on, off);
    // The joined channel stays the console's own throughout.
    await expect(card(page, '154.755').getByRole('button', { name: 'Leave channel' })).toBeVisible();
  });
});

test.describe('channel actions', () => {
  test('the menu opens from the keyboard, lists the alerts and Broadcast Alert, and Escape or a press outside closes it back to its trigger', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const trigger = card(page, '155.1').getByRole('button', { name: 'Channel actions' });
    await trigger.focus();
    await page.keyboard.press('Enter');
    await expect(openPopover(page).getByRole('button')).toHaveText(['Trigger Signal 100', 'Attention Tone', 'Broadcast Alert']);
    await expect(openPopover(page).getByRole('separator')).toHaveCount(1);
    await page.keyboard.press('Escape');
    await expect(openPopover(page)).toHaveCount(0);
    await expect(trigger).toBeFocused();
    await page.keyboard.press('Space');
    await expect(openPopover(page)).toHaveCount(1);
    await page.keyboard.press('Escape');
    await expect(trigger).toBeFocused();
    // A press outside closes it even while it is still opening, and the focus goes back.
    await page.keyboard.press('Space');
    await page.mouse.click(5, 300);
    await expect(openPopover(page)).toHaveCount(0);
    await expect(trigger).toBeFocused();
  });

  test('an alert’s label follows the server’s active alert; choosing it clears or triggers it at the server and closes the menu', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dispatch.control('set', { activeAlerts: { '155.1': { name: 'Signal 100' } } });
    const tac = card(page, '155.1');
    const menu = tac.getByRole('button', { name: 'Channel actions' });
    const alertRequests = async () =>
      (await dispatch.requests()).filter((r) => r.route.startsWith('POST /radio/dispatch/alert/')).map((r) => [r.route, (r.body as { frequency: string; alertType: string }).frequency, (r.body as { alertType: string }).alertType]);
    await expect(tac.getByText('Signal 100', { exact: true })).toBeVisible();
    await menu.click();
    await openPopover(page).getByRole('button', { name: 'Clear Signal 100' }).click();
    await expect(openPopover(page)).toHaveCount(0);
    await expect.poll(alertRequests).toEqual([['POST /radio/dispatch/alert/clear', '155.1', 'Signal 100']]);
    await expect(tac.getByText('Signal 100', { exact: true })).toHaveCount(0);
    // The same alert again, by keyboard: now it triggers.
    await menu.focus();
    await page.keyboard.press('Enter');
    await openPopover(page).getByRole('button', { name: 'Trigger Signal 100' }).press('Enter');
    await expect(openPopover(page)).toHaveCount(0);
    await expect.poll(alertRequests).toEqual([
      ['POST /radio/dispatch/alert/clear', '155.1', 'Signal 100'],
      ['POST /radio/dispatch/alert/trigger', '155.1', 'Signal 100'],
    ]);
    await expect(tac.getByText('Signal 100', { exact: true })).toBeVisible();
    await menu.click();
    await openPopover(page).getByRole('button', { name: 'Broadcast Alert' }).press('Enter');
    await expect(openPopover(page)).toHaveCount(0);
  });
});

test.describe('user actions', () => {
  async function chooseFor(page: Page, userRow: Locator, item: string) {
    await userRow.getByRole('button', { name: 'User actions' }).click();
    await openPopover(page).getByRole('button', { name: item }).click();
    await expect(openDialog(page)).toBeVisible();
    return openDialog(page);
  }

  test('Send Alert by keyboard: the menu, the dialog with its field focused, and the request with user, text and channel', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const trigger = row(page, '154.755', '7').getByRole('button', { name: 'User actions' });
    await trigger.focus();
    await page.keyboard.press('Enter');
    await expect(openPopover(page).getByRole('button')).toHaveText(['Send Alert', 'Change Callsign', 'Disconnect']);
    await openPopover(page).getByRole('button', { name: 'Send Alert' }).focus();
    await page.keyboard.press('Enter');
    const dialog = openDialog(page);
    await expect(dialog.getByRole('heading', { name: 'Send Alert' })).toBeVisible();
    await expect(dialog).toContainText('Send an alert message to Officer Reyes.');
    await expect(dialog.getByPlaceholder('Alert message…')).toBeFocused();
    await page.keyboard.type('Return to station');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await expect(dialog.getByRole('button', { name: 'Send' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(openDialog(page)).toHaveCount(0);
    await expect(trigger).toBeFocused();
    await expect.poll(() => requestsTo(dispatch, 'POST /dispatch/user/alert')).toEqual([{ userId: 7, message: 'Return to station', frequency: '154.755' }]);
    await expect(page.getByText('Alert sent')).toBeVisible();
  });

  test('Change Callsign: Enter in the field sends it; Escape closes without sending', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    let dialog = await chooseFor(page, row(page, '154.755', '12'), 'Change Callsign');
    await expect(dialog).toContainText('Set a new callsign for Deputy Park. Leave blank to reset.');
    // The field takes the focus on the dialog's first frame, which a busy page gives late.
    await expect(dialog.getByPlaceholder('New callsign…')).toBeFocused();
    await page.keyboard.type('1A-12');
    await page.keyboard.press('Escape');
    await expect(openDialog(page)).toHaveCount(0);
    dialog = await chooseFor(page, row(page, '154.755', '12'), 'Change Callsign');
    await expect(dialog.getByPlaceholder('New callsign…')).toHaveValue('');
    await expect(dialog.getByPlaceholder('New callsign…')).toBeFocused();
    await page.keyboard.type('1A-12');
    await page.keyboard.press('Enter');
    await expect(openDialog(page)).toHaveCount(0);
    await expect.poll(() => requestsTo(dispatch, 'POST /dispatch/user/set-player-callsign')).toEqual([{ userId: '12', callsign: '1A-12' }]);
    await expect(page.getByText('Callsign set to 1A-12')).toBeVisible();
  });

  test('Disconnect asks first; the server drops the player and the row goes', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    let dialog = await chooseFor(page, row(page, '154.755', '12'), 'Disconnect');
    await expect(dialog).toContainText('Are you sure you want to disconnect Deputy Park?');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(openDialog(page)).toHaveCount(0);
    dialog = await chooseFor(page, row(page, '154.755', '12'), 'Disconnect');
    await dialog.getByRole('button', { name: 'Disconnect' }).click();
    await expect.poll(() => requestsTo(dispatch, 'POST /dispatch/user/disconnect')).toEqual([{ userId: 12 }]);
    await expect(row(page, '154.755', '12')).toHaveCount(0);
  });

  test('dispatch consoles’ rows have no actions, only the word Dispatch; the own row says (You)', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const own = card(page, '154.755').locator('[data-user-id^="-"]');
    await expect(own).toContainText('2L-319(You)');
    await expect(own).toContainText('Dispatch');
    await expect(own.getByRole('button')).toHaveCount(0);
    await expect(own).not.toHaveAttribute('data-dispatcher');
  });
});

test.describe('dragging users', () => {
  /**
   * Drags one row onto another card's user list with the pointer, in steps as a hand would. Unless
   * the row is expected to stay put, it waits for the drag to start and for the row to show in the
   * target list before letting go. A gesture that a loaded machine lost on the way is let go where
   * it started, which moves nobody, and made afresh from where the rows are then.
   *
   * Over the target the pointer keeps moving a pixel to and fro until the row shows there. The list
   * ignores drag events for 30 ms after each place the row takes, and a fast machine brings the
   * whole way over within those 30 ms; a browser repeats its drag events while the pointer rests,
   * but the page under test only gets one for each move.
   */
  async function dragRow(page: Page, from: Locator, to: Locator, { draggable = true } = {}) {
    const gesture = async () => {
      const a = (await from.boundingBox())!;
      const b = (await to.boundingBox())!;
      const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
      await page.mouse.move(a.x + 40, a.y + a.height / 2);
      await page.mouse.down();
      try {
        await page.mouse.move(a.x + 45, a.y + a.height / 2 + 5, { steps: 3 });
        if (draggable) await expect(page.locator('body')).toHaveClass(/is-dragging/, { timeout: 2000 });
        await page.mouse.move(x, y, { steps: 8 });
        await page.mouse.move(x, y + 2, { steps: 2 });
        if (!draggable) return;
        const ghost = to.locator('.sortable-ghost');
        for (let nudge = 1, deadline = Date.now() + 2000; (await ghost.count()) !== 1; nudge = -nudge) {
          if (Date.now() > deadline) throw new Error('the dragged row never showed in the target list');
          await page.waitForTimeout(50);
          await page.mouse.move(x, y + 2 + nudge);
        }
      } catch (err) {
        await page.mouse.move(a.x + 40, a.y + a.height / 2, { steps: 8 });
        await page.mouse.up();
        await expect(page.locator('body')).not.toHaveClass(/is-dragging/, { timeout: 2000 });
        throw err;
      }
    };
    if (draggable) await expect(gesture).toPass({ timeout: 15_000 });
    else await gesture();
    await page.mouse.up();
  }

  test('a player dropped on another channel is one move request with the right ids; the row moves when the server says so', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dragRow(page, row(page, '154.755', '7'), card(page, '155.1').locator('.channel-users'));
    await expect.poll(() => requestsTo(dispatch, 'POST /radio/dispatch/switchChannel')).toEqual([{ serverId: 7, frequency: '155.1', oldFrequency: '154.755' }]);
    await expect(row(page, '155.1', '7')).toBeVisible();
    await expect(row(page, '154.755', '7')).toHaveCount(0);
    await expect(page.locator('body')).not.toHaveClass(/is-dragging/);
  });

  test('the own row dropped on another channel joins it', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    await dispatch.control('clear-log');
    await dragRow(page, card(page, '154.755').locator('[data-user-id^="-"]'), card(page, '453.5').locator('.channel-users'));
    await expect.poll(() => sent(dispatch, ['setSpeakerChannel'])).toEqual([['setSpeakerChannel', '453.5']]);
    await expect(card(page, '453.5').getByRole('button', { name: 'Leave channel' })).toBeVisible();
    expect(await requestsTo(dispatch, 'POST /radio/dispatch/switchChannel')).toEqual([]);
  });

  test('a panicking player’s row cannot be dragged', async ({ page, dispatch }) => {
    await dispatch.control('set', { panicStatus: { '154.755': [7] } });
    await onTheBoard(page, dispatch);
    await expect(row(page, '154.755', '7')).toHaveAttribute('data-panic', 'true');
    await expect(card(page, '154.755')).toHaveClass(/panic-flash/);
    await dragRow(page, row(page, '154.755', '7'), card(page, '155.1').locator('.channel-users'), { draggable: false });
    await page.waitForTimeout(300);
    expect(await requestsTo(dispatch, 'POST /radio/dispatch/switchChannel')).toEqual([]);
    await expect(row(page, '154.755', '7')).toBeVisible();
  });

  test('dragging over a folded card opens it while the drag is over it', async ({ page, dispatch }) => {
    await onTheBoard(page, dispatch);
    const tac = card(page, '155.1');
    await tac.getByRole('button', { name: 'Tac 2' }).click();
    await expect(tac).toHaveAttribute('data-collapsed', 'true');
    const from = (await row(page, '154.755', '12').boundingBox())!;
    const over = (await tac.getByRole('button', { name: 'Tac 2' }).boundingBox())!;
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 45, from.y + from.height / 2 + 5, { steps: 3 });
    await page.mouse.move(over.x + 20, over.y + over.height / 2, { steps: 8 });
    await expect(tac).toHaveAttribute('data-collapsed', 'false');
    await expect(page.locator('body')).toHaveClass(/is-dragging/);
    await page.mouse.move(5, 5, { steps: 4 });
    await expect(tac).toHaveAttribute('data-collapsed', 'true');
    await page.mouse.up();
    expect(await requestsTo(dispatch, 'POST /radio/dispatch/switchChannel')).toEqual([]);
  });
});

test('folded channel cards and zones stay folded after a reload', async ({ page, dispatch }) => {
  await onTheBoard(page, dispatch);
  await card(page, '155.1').getByRole('button', { name: 'Tac 2' }).click();
  await expect(card(page, '155.1')).toHaveAttribute('data-collapsed', 'true');
  const city = page.locator('.zone-column[data-zone-id="city"]');
  await city.getByRole('button', { name: /^City 0 active/ }).focus();
  await page.keyboard.press('Enter');
  await expect(city).toHaveAttribute('data-collapsed', 'true');
  await expect(city.getByRole('button')).toHaveText('City0 active');

  await page.reload();
  await expect(page.locator('.zone-column')).toHaveCount(2);
  await expect(card(page, '155.1')).toHaveAttribute('data-collapsed', 'true');
  await expect(card(page, '154.755')).toHaveAttribute('data-collapsed', 'false');
  await expect(city).toHaveAttribute('data-collapsed', 'true');
  await city.getByRole('button').press('Space');
  await expect(city.locator('.channel-card')).toHaveCount(1);
  await card(page, '155.1').getByRole('button', { name: 'Tac 2' }).press('Enter');
  await expect(card(page, '155.1')).toHaveAttribute('data-collapsed', 'false');
});
