import { boardLoaded, expect, signInWithNac, test } from './fixtures';

test.describe('NAC sign-in', () => {
  test('signs in, opens the realtime link and loads the board', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    await expect(page).toHaveTitle('Vellicor Panel');
    await signInWithNac(page);
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await expect(page).toHaveTitle('Vellicor Panel - 2L-319');
    await boardLoaded(page);
    await expect(page.getByText('Dispatch panel ready!')).toBeVisible();

    const auth = (await dispatch.requests()).find((r) => r.route === 'POST /radio/dispatch/auth');
    expect(auth?.body).toEqual({ nacId: '141', callsign: '2L-319' });
    const events = (await dispatch.events()).map((e) => e.event);
    expect(events.slice(0, 3)).toEqual(['connection', 'setDispatchSession', 'updateUserInfo']);
    const cookies = Object.fromEntries((await page.context().cookies()).map((c) => [c.name, c]));
    expect(cookies.dispatch_callsign.value).toBe('2L-319');
    expect(cookies.dispatch_session.sameSite).toBe('Strict');
  });

  test('a wrong NAC says so and empties both fields; blank fields send nothing', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    const dialog = page.getByRole('dialog');
    await dialog.getByPlaceholder('e.g. 2L-319').fill('   ');
    await dialog.getByRole('button', { name: 'Access Dispatch' }).click();
    await expect(dialog.getByRole('alert')).toHaveText('Please enter a callsign');
    await dialog.getByPlaceholder('e.g. 2L-319').fill('2L-319');
    await dialog.getByRole('button', { name: 'Access Dispatch' }).click();
    await expect(dialog.getByRole('alert')).toHaveText('Please enter a Network Access Code');
    expect((await dispatch.requests()).some((r) => r.route === 'POST /radio/dispatch/auth')).toBe(false);

    await signInWithNac(page, '2L-319', '999');
    await expect(dialog.getByRole('alert')).toHaveText('Invalid Network Access Code');
    await expect(dialog.getByPlaceholder('e.g. 2L-319')).toHaveValue('');
    await expect(dialog.getByPlaceholder('Enter NAC')).toHaveValue('');
  });
});

test.describe('session restore', () => {
  test('a reload restores the session from the cookies', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await boardLoaded(page);
    await page.reload();
    await boardLoaded(page);
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await expect(page).toHaveTitle('Vellicor Panel - 2L-319');
    const validations = (await dispatch.requests()).filter((r) => r.route === 'GET /api/status');
    expect(validations).toHaveLength(1);
    expect(validations[0].headers.authorization).toMatch(/^Bearer .+/);
  });

  test('a status answered 401 starts exactly one restore, which renews the session', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await boardLoaded(page);
    // The renewal answers slowly, so further polls are answered 401 while it runs.
    await dispatch.control('slow', { path: 'POST /radio/dispatch/reauth', delayMs: 4500 });
    await dispatch.control('expire-sessions');
    await expect.poll(async () => (await dispatch.events()).filter((e) => e.event === 'setDispatchSession').length, { timeout: 15_000 }).toBe(2);
    const requests = await dispatch.requests();
    expect(requests.filter((r) => r.route === 'POST /radio/dispatch/reauth')).toHaveLength(1);
    // Polls with the lapsed session kept coming (answered 401) while the slow renewal ran.
    const reauth = requests.findIndex((r) => r.route === 'POST /radio/dispatch/reauth');
    const lapsed = requests.find((r) => r.route === 'GET /api/status')!.headers['x-session-id'];
    const pollsDuringRenewal = requests.slice(reauth).filter((r) => r.route === 'GET /radio/dispatch/status' && r.headers['x-session-id'] === lapsed);
    expect(pollsDuringRenewal.length).toBeGreaterThanOrEqual(2);
    await expect(page.getByRole('dialog')).toHaveCount(0);
  });

  test('a restore that fails opens the sign-in dialog', async ({ page, dispatch }) => {
    await page.goto(dispatch.url);
    await signInWithNac(page);
    await boardLoaded(page);
    await dispatch.control('revoke-sessions');
    await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible({ timeout: 10_000 });
    // The dialog offers the last callsign.
    await expect(page.getByPlaceholder('e.g. 2L-319')).toHaveValue('2L-319');
  });
});

test.describe('Discord sign-in', () => {
  test('the server redirect comes back through the page address and signs in', async ({ page, dispatch }) => {
    await dispatch.control('set', { authMethod: 'discord' });
    await page.goto(dispatch.url);
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByPlaceholder('Enter NAC')).toHaveCount(0);
    await dialog.getByPlaceholder('e.g. 2L-319').fill('ignored');
    await dialog.getByRole('button', { name: 'Login with Discord' }).click();
    await expect(page).toHaveTitle('Vellicor Panel - Discord Unit');
    await boardLoaded(page);
    expect(new URL(page.url()).search).toBe('');
    const auth = (await dispatch.requests()).find((r) => r.route === 'POST /radio/dispatch/auth');
    expect(auth?.body).toEqual({ nacId: '', callsign: 'ignored' });
  });

  test('a refused account shows the refusal and cleans the address', async ({ page, dispatch }) => {
    await dispatch.control('set', { authMethod: 'discord', discord: { refuse: true } });
    await page.goto(`${dispatch.url}/?error=unauthorized&session=s&token=t`);
    await expect(page.getByRole('dialog').getByRole('alert')).toHaveText('You are not authorized to use this radio system.');
    expect(new URL(page.url()).search).toBe('');
    expect((await dispatch.requests()).some((r) => r.route === 'GET /api/status')).toBe(false);
  });

  test('a returned session that fails validation says so', async ({ page, dispatch }) => {
    await page.goto(`${dispatch.url}/?session=forged&token=forged&callsign=X`);
    await expect(page.getByRole('dialog').getByRole('alert')).toHaveText('Session validation failed. Please try again.');
  });
});

test('the dialog offers the saved callsign and asks for the NAC first', async ({ page, dispatch }) => {
  await page.addInitScript(() => localStorage.setItem('dispatch_settings', JSON.stringify({ callsign: 'Saved 7' })));
  await page.goto(dispatch.url);
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByPlaceholder('e.g. 2L-319')).toHaveValue('Saved 7');
  await expect(dialog.getByPlaceholder('Enter NAC')).toBeFocused();
  await expect(page).toHaveTitle('Vellicor Panel - Saved 7');
});
