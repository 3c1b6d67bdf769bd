// Push-to-talk by touch on a touch-screen page, the touches coming through the browser's own input
// (so it applies its passive listeners, gestures and the emulated mouse press after a tap), in the
// full console against the stand-in server.
import type { CDPSession, Locator, Page } from '@playwright/test';
import { expect, signInWithNac, test, type StandIn } from './fixtures';

test.use({ hasTouch: true });

async function onTheBoard(page: Page, dispatch: StandIn) {
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await expect(page.locator('.channel-card[data-frequency="154.755"]').getByRole('button', { name: 'Leave channel' })).toBeVisible();
  await expect.poll(async () => (await dispatch.events()).some((e) => e.event === 'setSpeakerChannel' && e.payload === '154.755')).toBe(true);
  // The board settles (and the ready toast is up) before a touch is aimed at a card.
  await expect(page.getByText('Dispatch panel ready!')).toBeVisible({ timeout: 10_000 });
  await dispatch.control('clear-log');
}

async function talking(dispatch: StandIn) {
  return (await dispatch.events()).filter((e) => e.event === 'setTalking').map((e) => e.payload);
}

/** One finger on the middle of the element, and lifted or cancelled by the caller. */
async function touchDown(cdp: CDPSession, target: Locator) {
  const box = (await target.boundingBox())!;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: box.x + box.width / 2, y: box.y + box.height / 2 }] });
}

const touchUp = (cdp: CDPSession, type: 'touchEnd' | 'touchCancel') => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: [] });

test('the header PTT keys on touch start and a cancelled touch ends the transmission', async ({ page, dispatch }) => {
  await onTheBoard(page, dispatch);
  const cdp = await page.context().newCDPSession(page);
  const ptt = page.locator('header').getByRole('button', { name: 'PTT' });
  // Seen last, once the button's own handlers have run: whether they could suppress the default.
  await page.evaluate(() => {
    const w = window as unknown as { touchStartPrevented?: boolean };
    window.addEventListener('touchstart', (event) => (w.touchStartPrevented = event.defaultPrevented), { passive: true });
  });
  await touchDown(cdp, ptt);
  await expect.poll(() => talking(dispatch)).toEqual([true]);
  expect(await page.evaluate(() => (window as unknown as { touchStartPrevented?: boolean }).touchStartPrevented)).toBe(true);
  await expect(page.locator('body')).toHaveClass(/ptt-active-mobile/);
  // As the platform does when it takes the touch over for a pan or a pinch.
  await touchUp(cdp, 'touchCancel');
  await expect.poll(() => talking(dispatch)).toEqual([true, false]);
  await expect(page.locator('body')).not.toHaveClass(/ptt-active-mobile/);
});

test('a 120 ms tap on a card’s hold-to-talk keys the channel exactly once', async ({ page, dispatch }) => {
  await onTheBoard(page, dispatch);
  const cdp = await page.context().newCDPSession(page);
  const hold = page.locator('.channel-card[data-frequency="155.1"]').getByRole('button', { name: 'Hold to transmit on this channel' });
  // Any mouse press the browser emulates after the touch lands on the button too.
  await hold.evaluate((button) => {
    const w = window as unknown as { mousePresses: number };
    w.mousePresses = 0;
    button.addEventListener('mousedown', () => w.mousePresses++);
  });
  await touchDown(cdp, hold);
  await page.waitForTimeout(120);
  await touchUp(cdp, 'touchEnd');
  const on = { state: true, frequency: '155.1' };
  const off = { state: false, frequency: '155.1' };
  await expect.poll(() => talking(dispatch)).toEqual([on, off]);
  // A second keying would follow within the 350 ms tail of the first; give it more than that.
  await page.waitForTimeout(700);
  expect(await talking(dispatch)).toEqual([on, off]);
  expect(await page.evaluate(() => (window as unknown as { mousePresses: number }).mousePresses)).toBe(0);
});
