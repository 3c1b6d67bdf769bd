import path from 'node:path';
import { boardLoaded, expect, outputDir, signInWithNac, test } from './fixtures';

const themes: Array<[string, string, string]> = [
  // id, --bg-primary, body font family start
  ['dark-minimal', '#030303', 'Poppins'],
  ['dark', '#030303', 'JetBrains Mono'],
  ['dark-blue', '#010a13', 'JetBrains Mono'],
  ['basic', '#efefef', 'Courier New'],
  ['basic-dark', '#191919', 'Courier New'],
];

for (const [id, background, font] of themes) {
  test(`the shell in the ${id} theme`, async ({ page, dispatch }) => {
    await page.addInitScript((theme) => {
      if (!localStorage.getItem('dispatch_settings')) localStorage.setItem('dispatch_settings', JSON.stringify({ theme }));
    }, id);
    await page.goto(dispatch.url);
    await expect(page.locator('html')).toHaveAttribute('data-theme', id);
    const tokens = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return { background: style.getPropertyValue('--bg-primary').trim(), font: getComputedStyle(document.body).fontFamily };
    });
    expect(tokens.background).toBe(background);
    expect(tokens.font.replace(/"/g, '').split(',')[0]).toBe(font);
    expect(await page.evaluate(() => localStorage.getItem('dispatch_theme'))).toBe(id);
    await page.screenshot({ path: path.join(outputDir, 'themes', `${id}-sign-in.png`) });
    await signInWithNac(page);
    await boardLoaded(page);
    await expect(page.getByText('Dispatch panel ready!')).toBeVisible();
    await page.screenshot({ path: path.join(outputDir, 'themes', `${id}-shell.png`) });
  });
}

test('the Basic themes square rounded corners and bevel buttons', async ({ page, dispatch }) => {
  await page.addInitScript(() => localStorage.setItem('dispatch_settings', JSON.stringify({ theme: 'basic' })));
  await page.goto(dispatch.url);
  const button = page.getByRole('button', { name: 'Access Dispatch' });
  await expect(button).toBeVisible();
  const look = await button.evaluate((b) => {
    const s = getComputedStyle(b);
    return { radius: s.borderTopLeftRadius, style: s.borderTopStyle, width: s.borderTopWidth };
  });
  expect(look).toEqual({ radius: '0px', style: 'outset', width: '2px' });
});

test('the web fonts come from the page origin', async ({ page, dispatch }) => {
  const fontHosts = new Set<string>();
  page.on('request', (r) => {
    if (r.resourceType() === 'font') fontHosts.add(new URL(r.url()).origin);
  });
  await page.goto(dispatch.url);
  // The default theme writes in JetBrains Mono.
  await expect.poll(() => page.evaluate(() => document.fonts.check('16px "JetBrains Mono"'))).toBe(true);
  await expect.poll(() => page.evaluate(() => [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'JetBrains Mono' && f.status === 'loaded'))).toBe(true);
  expect([...fontHosts]).toEqual([dispatch.url]);
});

test('the popout page shows no toaster and no sign-in dialog', async ({ page, dispatch }) => {
  await page.goto(`${dispatch.url}/?popout=txlog`);
  await expect(page.locator('.txlog-popout')).toBeAttached();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(page.locator('[data-scope="toast"][data-part="group"]')).toHaveCount(0);
});
