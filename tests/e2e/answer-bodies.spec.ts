// A server that keeps refusing: every answer the console gets is read to its end. The browser
// holds a shared-memory descriptor for an answer body that is never read until the page ends.
import { expect, test } from './fixtures';
import { harnessLogin } from './harness/drive';

test('200 refused status fetches and 200 refused session restores leave no answer body unread', async ({ page, dispatch, openHarness }) => {
  test.setTimeout(90_000);
  // Every answer the page's fetch hands over, kept to look at its body afterwards.
  await page.addInitScript(() => {
    const answers: Response[] = [];
    (window as unknown as { answers: Response[] }).answers = answers;
    const pageFetch = window.fetch.bind(window);
    window.fetch = async (...args) => {
      const res = await pageFetch(...args);
      answers.push(res);
      return res;
    };
  });
  await openHarness();
  await harnessLogin(page);
  // Only the requests of the test: no poll, no link.
  await page.evaluate(() => window.vp.disconnectSocket());
  const count = 200;
  for (const path of ['GET /radio/dispatch/status', 'GET /api/status', 'POST /radio/dispatch/reauth']) {
    await dispatch.control('fail', { path, status: 500, times: count });
  }
  await page.evaluate(async (n) => {
    (window as unknown as { answers: Response[] }).answers.length = 0;
    for (let i = 0; i < n; i++) {
      await window.vp.fetchStatus();
      await window.vp.restoreSession();
    }
  }, count);
  const { answers, unread } = await page.evaluate(() => {
    const all = (window as unknown as { answers: Response[] }).answers;
    return { answers: all.length, unread: all.filter((res) => res.body !== null && !res.bodyUsed).map((res) => `${res.status} ${res.url}`) };
  });
  expect(answers).toBeGreaterThanOrEqual(3 * count);
  expect(unread).toEqual([]);
});
