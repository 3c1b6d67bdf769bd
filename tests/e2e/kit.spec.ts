// The kit's controls in a real browser: closing, focus, keyboard and the theme looks.
import { expect, test as base, type Page } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import { build } from 'vite';
import solid from 'vite-plugin-solid';
// @ts-expect-error plain ESM module without type declarations
import { startDispatchServer } from '../dispatch-server/server.mjs';
import { outputDir } from './fixtures';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.join(here, 'kit-page');
const builtPage = path.join(outputDir, 'kit-page');

// The gallery page is built for these tests only, outside the console's build.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- Playwright's way of saying "no test-scoped fixtures"
const test = base.extend<{}, { galleryUrl: string }>({
  galleryUrl: [
    async ({}, use) => {
      await build({
        configFile: false,
        root: pageDir,
        base: './',
        logLevel: 'warn',
        plugins: [solid(), tailwindcss()],
        build: { outDir: builtPage, emptyOutDir: true, target: 'es2021', modulePreload: false },
      });
      const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: builtPage });
      await use(server.url);
      await server.close();
    },
    { scope: 'worker' },
  ],
});

async function openGallery(page: Page, url: string, theme?: string) {
  await page.goto(theme ? `${url}/?theme=${theme}` : url);
  await expect(page.getByTestId('opener')).toBeVisible();
}

/** Waits until every entry animation has run (the spinner's endless turn aside). */
const animationsDone = (page: Page) =>
  expect
    .poll(() => page.evaluate(() => document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).length))
    .toBe(0);

const focusedInside = (page: Page, selector: string) =>
  page.evaluate((s) => Boolean(document.activeElement?.closest(s)), selector);

test.describe('Dialog', () => {
  test('opens from the keyboard, keeps focus inside, and Escape closes it back to the opener', async ({ page, galleryUrl }) => {
    await openGallery(page, galleryUrl);
    await page.getByTestId('opener').focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await expect(dialog).toBeVisible();
    await expect(dialog).toHaveAccessibleDescription('Configure your dispatch panel preferences');
    // The focus moves in on the dialog's first frame, which a busy page gives late.
    await expect.poll(() => focusedInside(page, '[role="dialog"]')).toBe(true);
    for (let i = 0; i < 8; i++) await page.keyboard.press('Tab');
    expect(await focusedInside(page, '[role="dialog"]')).toBe(true);
    // The page behind does not scroll while the dialog is open.
    expect(await page.evaluate(() => getComputedStyle(document.body).overflow)).toBe('hidden');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(page.getByTestId('opener')).toBeFocused();
  });

  for (const [how, close] of [
    ['a press outside', (page: Page) => page.mouse.click(8, 8)],
    ['the close button', (page: Page) => page.getByRole('dialog').getByRole('button', { name: 'Close' }).click()],
    ['Cancel in the footer', (page: Page) => page.getByRole('dialog').getByRole('button', { name: 'Cancel' }).click()],
  ] as const) {
    test(`${how} closes it and gives focus back to the opener`, async ({ page, galleryUrl }) => {
      await openGallery(page, galleryUrl);
      await page.getByTestId('opener').click();
      await expect(page.getByRole('dialog')).toBeVisible();
      await close(page);
      await expect(page.getByRole('dialog')).toHaveCount(0);
      await expect(page.getByTestId('opener')).toBeFocused();
    });
  }
});

test.describe('Popover', () => {
  test('Escape closes it and focus returns to its trigger', async ({ page, galleryUrl }) => {
    await openGallery(page, galleryUrl);
    const trigger = page.getByRole('button', { name: 'Channel actions' });
    await trigger.focus();
    await page.keyboard.press('Enter');
    const menu = page.locator('[data-scope="popover"][data-part="content"]');
    await expect(menu).toBeVisible();
    await expect.poll(() => focusedInside(page, '[data-scope="popover"][data-part="content"]')).toBe(true);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await expect(trigger).toBeFocused();
  });

  test('a press outside closes it; choosing an item acts and closes it', async ({ page, galleryUrl }) => {
    await openGallery(page, galleryUrl);
    const trigger = page.getByRole('button', { name: 'Channel actions' });
    const menu = page.locator('[data-scope="popover"][data-part="content"]');
    await trigger.click();
    await expect(menu).toBeVisible();
    await page.mouse.click(600, 700);
    await expect(menu).toHaveCount(0);
    await trigger.click();
    await menu.getByRole('button', { name: 'Broadcast Alert' }).click();
    await expect(menu).toHaveCount(0);
    await expect(page.getByTestId('picked')).toHaveText('broadcast');
  });
});

test('a keyboard focus shows the ring, a mouse press does not', async ({ page, galleryUrl }) => {
  await openGallery(page, galleryUrl);
  const buttons = page.getByTestId('buttons').getByRole('button');
  const ring = () => page.evaluate(() => getComputedStyle(document.activeElement!).boxShadow);
  await buttons.nth(1).click();
  await expect(buttons.nth(1)).toBeFocused();
  expect(await ring()).toBe('none');
  await page.keyboard.press('Tab');
  await expect(buttons.nth(2)).toBeFocused();
  // Ring in --ring (#d4d4d4) around a 2 px offset.
  expect(await ring()).toContain('rgb(212, 212, 212)');
});

test('select, slider and switch work from the keyboard', async ({ page, galleryUrl }) => {
  await openGallery(page, galleryUrl);
  const trigger = page.locator('[data-scope="select"][data-part="trigger"]');
  await expect(trigger).toHaveText('Select theme…');
  await trigger.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('option', { name: 'Dark', exact: true })).toBeVisible();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect(trigger).toHaveText('Basic');
  await trigger.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('listbox')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('listbox')).toBeHidden();
  await expect(trigger).toHaveText('Basic');

  const thumb = page.getByRole('slider', { name: 'SFX Volume' });
  await thumb.focus();
  await page.keyboard.press('ArrowRight');
  await expect(thumb).toHaveAttribute('aria-valuenow', '66');
  await expect(page.locator('[data-scope="slider"][data-part="value-text"]')).toHaveText('66');

  const toggle = page.getByRole('switch', { name: 'Transmission Log' });
  await expect(toggle).toBeChecked();
  await toggle.focus();
  await page.keyboard.press('Space');
  await expect(toggle).not.toBeChecked();
});

test('no class changes with the desktop colour scheme', async ({ page, galleryUrl }) => {
  const looks: string[] = [];
  for (const colorScheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme });
    await openGallery(page, galleryUrl);
    looks.push(
      await page.evaluate(() =>
        JSON.stringify(
          [...document.querySelectorAll('[data-testid="dark-probe"], main button, main input, main kbd')].map((el) => {
            const style = getComputedStyle(el);
            return [style.backgroundColor, style.color, style.borderColor];
          }),
        ),
      ),
    );
  }
  expect(looks[1]).toBe(looks[0]);
  // The probe carries dark: classes; it keeps the theme's colours.
  const probe = await page.getByTestId('dark-probe').evaluate((el) => getComputedStyle(el).backgroundColor);
  expect(probe).toBe('rgb(3, 3, 3)');
});

for (const theme of ['dark-minimal', 'dark', 'dark-blue', 'basic', 'basic-dark']) {
  test(`the gallery, an open list, popover and dialog in the ${theme} theme`, async ({ page, galleryUrl }) => {
    await page.setViewportSize({ width: 1024, height: 900 });
    await openGallery(page, galleryUrl, theme);
    await page.screenshot({ path: path.join(outputDir, 'kit', `${theme}-gallery.png`) });
    await page.locator('[data-scope="select"][data-part="trigger"]').click();
    await expect(page.getByRole('listbox')).toBeVisible();
    await animationsDone(page);
    await page.screenshot({ path: path.join(outputDir, 'kit', `${theme}-select.png`) });
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Channel actions' }).click();
    await animationsDone(page);
    await page.screenshot({ path: path.join(outputDir, 'kit', `${theme}-popover.png`), clip: { x: 0, y: 100, width: 500, height: 200 } });
    await page.keyboard.press('Escape');
    await page.getByTestId('opener').click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await animationsDone(page);
    await page.screenshot({ path: path.join(outputDir, 'kit', `${theme}-dialog.png`) });
  });
}
