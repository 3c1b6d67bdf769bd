// Driving the console's controls as a dispatcher would: walking them with Tab, and holding a
// push-to-talk button by mouse and then by Space.
import type { Locator, Page } from '@playwright/test';
import { expect } from './fixtures';

/** The labels (or texts) of the controls Tab reaches, starting with the focused one. */
export async function tabOrder(page: Page, count: number): Promise<string[]> {
  const order: string[] = [];
  for (let i = 0; i < count; i++) {
    order.push(await page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? ''));
    await page.keyboard.press('Tab');
  }
  return order;
}

/**
 * Holds the button by mouse, then by Space while focused; after each press and each release the
 * server has received one more of `on` and `off`, read by `received`.
 */
export async function holdByMouseThenSpace(page: Page, button: Locator, received: () => Promise<unknown[]>, on: unknown, off: unknown): Promise<void> {
  await button.hover();
  await page.mouse.down();
  await expect.poll(received).toEqual([on]);
  await page.mouse.up();
  await expect.poll(received).toEqual([on, off]);
  await button.focus();
  await page.keyboard.down(' ');
  await expect.poll(received).toEqual([on, off, on]);
  await page.keyboard.up(' ');
  await expect.poll(received).toEqual([on, off, on, off]);
}
