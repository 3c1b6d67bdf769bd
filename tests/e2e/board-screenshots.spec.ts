// Pictures of a busy board in every theme, at the window's default and minimum size, kept in
// tests/output/board/ to be looked at (nothing is compared pixel by pixel). Each picture also
// checks what would make it unusable: controls pushed out of the window or over one another.
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, outputDir, signInWithNac, test } from './fixtures';
import { populatedBoard } from './populatedBoard.mjs';
import { transitionsSettled } from './settling';

const themes = ['dark-minimal', 'dark', 'dark-blue', 'basic', 'basic-dark'];
const sizes = [
  { name: 'default', width: 1200, height: 800 },
  { name: 'minimum', width: 800, height: 600 },
];

/** Every header control lies inside the window and none covers another. */
async function headerFits(page: Page) {
  return page.evaluate(() => {
    const items = [...document.querySelectorAll('header > *')].filter((el) => el.getBoundingClientRect().width > 0 && !el.classList.contains('flex-1'));
    const boxes = items.map((el) => el.getBoundingClientRect());
    const outside = boxes.filter((b) => b.left < 0 || b.right > window.innerWidth + 0.5).length;
    let overlapping = 0;
    for (let i = 1; i < boxes.length; i++) if (boxes[i].left < boxes[i - 1].right - 0.5) overlapping += 1;
    return { outside, overlapping };
  });
}

/** Zone and channel names that do not show whole (cut off or ellipsed). */
async function cutNames(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.channel-name, .zone-column button[aria-expanded="true"] > span > span:nth-child(2)')]
      .filter((n) => n.scrollWidth > n.clientWidth + 1 || n.scrollHeight > n.clientHeight + 1)
      .map((n) => n.textContent),
  );
}

for (const theme of themes) {
  test(`a busy board in the ${theme} theme`, async ({ page, dispatch }) => {
    await dispatch.control('set', populatedBoard);
    await page.addInitScript((t) => {
      if (!localStorage.getItem('dispatch_settings')) localStorage.setItem('dispatch_settings', JSON.stringify({ theme: t }));
    }, theme);
    await page.setViewportSize(sizes[0]);
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await expect(page.locator('.zone-column')).toHaveCount(3);
    await expect(page.locator('.channel-card[data-frequency="154.755"] [data-user-id="7"]')).toHaveAttribute('data-transmitting', 'true');
    await page.locator('.channel-card[data-frequency="155.1"]').getByRole('button', { name: 'Scan channel' }).click();
    await page.locator('.zone-column[data-zone-id="highway"]').getByRole('button', { name: /^Highway/ }).click();
    // The panic alarm stays until it is closed; the other toasts go by themselves.
    // It is closed once the others have gone and it no longer moves in the stack.
    const toasts = page.locator('[data-scope="toast"][data-part="root"]');
    await page.mouse.move(0, 0);
    await expect(toasts).toHaveText([/^PANIC/], { timeout: 15_000 });
    await expect(async () => {
      if ((await toasts.count()) > 0) await toasts.getByRole('button', { name: 'Close' }).click({ force: true, timeout: 1000 });
      await expect(toasts).toHaveCount(0, { timeout: 1000 });
    }).toPass({ timeout: 10_000 });

    for (const size of sizes) {
      await page.setViewportSize(size);
      await transitionsSettled(page); // column widths animate over 0.3 s
      await page.screenshot({ path: path.join(outputDir, 'board', `${theme}-${size.name}.png`) });
      expect(await headerFits(page), `header at ${size.width}×${size.height}`).toEqual({ outside: 0, overlapping: 0 });
      expect(await cutNames(page), `names at ${size.width}×${size.height}`).toEqual([]);
    }
    // Below 64rem the header leaves out the counts, and below 80rem the title.
    await expect(page.locator('[data-header-counts]')).toBeHidden();
    await expect(page.locator('header').getByText('Vellicor Panel')).toBeHidden();
  });
}

test('a wide window shows the title and the counts', async ({ page, dispatch }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await expect(page.locator('header').getByText('Vellicor Panel')).toBeVisible();
  await expect(page.locator('[data-header-counts]')).toBeVisible();
  await page.setViewportSize({ width: 1279, height: 800 });
  await expect(page.locator('header').getByText('Vellicor Panel')).toBeHidden();
  await expect(page.locator('[data-header-counts]')).toBeVisible();
  await page.setViewportSize({ width: 1023, height: 800 });
  await expect(page.locator('[data-header-counts]')).toBeHidden();
});
