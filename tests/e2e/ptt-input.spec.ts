// Push-to-talk from the page's own keys and mouse buttons in a browser, in the full console.
import type { Page } from '@playwright/test';
import { boardLoaded, expect, signInWithNac, test } from './fixtures';

/** The console's debug line for every push-to-talk input it acts on. */
function pushToTalkLines(page: Page): string[] {
  const lines: string[] = [];
  page.on('console', (message) => {
    if (message.text().startsWith('[dispatch] Push-to-talk')) lines.push(message.text());
  });
  return lines;
}

test('a held key keys once and releases once; typing its letter into a field does not transmit', async ({ page, dispatch }) => {
  const lines = pushToTalkLines(page);
  await page.goto(dispatch.url);
  const callsign = page.getByPlaceholder('e.g. 2L-319');
  await callsign.fill('');
  await callsign.pressSequentially('Ttt');
  await expect(callsign).toHaveValue('Ttt');
  // Releases still reach push-to-talk while typing (they end nothing that was not started).
  expect(lines.filter((line) => !line.includes(' stop '))).toEqual([]);
  lines.length = 0;

  await signInWithNac(page);
  await boardLoaded(page);
  await page.locator('body').click({ position: { x: 5, y: 5 } });
  await page.keyboard.down('t');
  // Further downs of a held key arrive as the key's auto-repeat.
  for (let i = 0; i < 10; i++) await page.keyboard.down('t');
  await page.keyboard.up('t');
  await expect.poll(() => lines).toEqual(['[dispatch] Push-to-talk start from key t', '[dispatch] Push-to-talk stop from key t']);
});

test('a mouse button bound in the settings keys while it is held', async ({ page, dispatch }) => {
  await page.addInitScript(() => localStorage.setItem('dispatch_settings', JSON.stringify({ pttType: 'mouse', pttMouseButton: 2 })));
  const lines = pushToTalkLines(page);
  await page.goto(dispatch.url);
  await expect(page.getByText('Sign in to continue')).toBeVisible();
  await page.mouse.move(5, 5);
  await page.mouse.down({ button: 'right' });
  await page.mouse.up({ button: 'right' });
  await page.mouse.down({ button: 'middle' });
  await page.mouse.up({ button: 'middle' });
  await expect.poll(() => lines).toEqual(['[dispatch] Push-to-talk start from mouse button 2', '[dispatch] Push-to-talk stop from mouse button 2']);
});
