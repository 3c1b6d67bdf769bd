import { boardLoaded, expect, signInWithNac, test } from './fixtures';

test('malformed status answers keep the board and are logged entry by entry, without page errors', async ({ page, dispatch }) => {
  const logged: string[] = [];
  const pageErrors: Error[] = [];
  page.on('console', (m) => logged.push(m.text()));
  page.on('pageerror', (e) => pageErrors.push(e));
  await page.goto(dispatch.url);
  await signInWithNac(page);
  await boardLoaded(page);
  for (const failure of [
    { status: 200, raw: '<html>proxy error</html>' },
    { status: 200, body: { channels: 'nope' } },
    { status: 200, body: { users: { 7: 'Reyes' } } },
  ]) {
    await dispatch.control('fail', { path: 'GET /radio/dispatch/status', ...failure, times: 1 });
  }
  for (const line of ['[dispatch] Failed to fetch status:', '[dispatch] Skipping channels: not an object', '[dispatch] Skipping users.7: not an object']) {
    await expect.poll(() => logged.some((t) => t.startsWith(line)), { timeout: 10_000 }).toBe(true);
  }
  await boardLoaded(page);
  await expect(page.getByRole('dialog')).toHaveCount(0);
  expect(pageErrors).toEqual([]);
});
