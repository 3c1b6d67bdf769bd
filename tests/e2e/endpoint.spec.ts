// The endpoint dialog of the full console in a page that carries a stand-in desktop host bridge:
// the first launch, the live test of typed addresses, and a change of server.
import type { Page } from '@playwright/test';
import net from 'node:net';
import path from 'node:path';
import { aSecondServer, endpointDialog, firstLaunch, hostCalls, withHostBridge, type HostSettings } from './desktopHost';
import { boardLoaded, expect, outputDir, signInWithNac, test } from './fixtures';
import { transitionsSettled } from './settling';

function closedPort(): Promise<number> {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as net.AddressInfo;
      probe.close(() => resolve(port));
    });
  });
}

/**
 * A press of the mouse where a card's first button of this name is drawn, as a dispatcher's click
 * lands: at a place on the screen, so a page that ignores the pointer ignores it too. It is aimed
 * as a hand aims, once the button has stood still for a moment where a press would hit it: the
 * board is still settling just after it shows. A page that ignores the pointer never gets there.
 */
async function clickWithTheMouse(page: Page, name: string) {
  const button = page.getByRole('button', { name }).first();
  let aim: { x: number; y: number } | undefined;
  await expect
    .poll(
      async () => {
        const box = await button.boundingBox();
        if (!box) return `no button "${name}" on screen`;
        const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        const hit = await button.evaluate((el, { x, y }) => el.contains(document.elementFromPoint(x, y)), point);
        const still = aim?.x === point.x && aim?.y === point.y;
        aim = point;
        if (!hit) return `a press at the button "${name}" hits something else`;
        return still ? 'aimed' : 'moving';
      },
      { intervals: [100] },
    )
    .toBe('aimed');
  await page.mouse.click(aim!.x, aim!.y);
}

const sent = (events: Array<{ event: string; payload: unknown }>, name: string) => events.filter((e) => e.event === name).map((e) => e.payload);

/** A screenshot once the field's colour transitions have ended. */
async function shoot(page: Page, options: { path: string }) {
  await transitionsSettled(page);
  await page.screenshot(options);
}

test.describe('first launch in the desktop host', () => {
  test('asks for the server before anything else and restores nothing while it asks', async ({ page, dispatch }) => {
    await page.context().addCookies(
      [
        ['dispatch_session', 's-old'],
        ['dispatch_auth_token', 't-old'],
        ['dispatch_session_server', dispatch.url],
      ].map(([name, value]) => ({ name, value: encodeURIComponent(value), url: dispatch.url })),
    );
    await withHostBridge(page, firstLaunch(dispatch.url));
    await page.goto(dispatch.url);
    const { dialog, field, status, apply } = endpointDialog(page);
    await expect(dialog.getByRole('heading')).toHaveText('Configure Dispatch Server');
    await expect(dialog).toContainText("Enter the URL of your FiveM server's dispatch endpoint to get started.");
    await expect(field).toBeFocused();
    await expect(field).toHaveValue(dispatch.url);
    await expect(field).toHaveAttribute('placeholder', 'http://your-server-ip:30120');
    await expect(status).toBeHidden();
    await expect(apply).toBeDisabled();
    await expect(dialog.getByRole('button', { name: 'Cancel' })).toHaveCount(0);
    await expect(page.getByText('Sign in to continue')).toHaveCount(0);
    // Escape does not dismiss the first-launch form.
    await page.keyboard.press('Escape');
    await expect(dialog).toBeVisible();
    const routes = (await dispatch.requests()).map((r) => r.route);
    expect(routes).toEqual(['GET /api/health']);

    for (const theme of ['dark', 'basic']) {
      await page.evaluate((id) => document.documentElement.setAttribute('data-theme', id), theme);
      await field.fill(`  ${dispatch.url}/ `);
      await expect(status).toHaveText('Connected — Stand-in County');
      await shoot(page, { path: path.join(outputDir, 'endpoint', `${theme}-first-launch.png`) });
    }

    await apply.click();
    await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible();
    expect(await hostCalls(page, 'update_settings')).toEqual([
      { newSettings: { endpoint: dispatch.url, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true } },
    ]);
    await signInWithNac(page);
    await boardLoaded(page);
    // The dialogs that came and went leave the board to the mouse.
    await clickWithTheMouse(page, 'Scan channel');
    await expect.poll(async () => sent(await dispatch.events(), 'addListeningChannel')).toHaveLength(1);
  });

  test('the live test says what is wrong with an address', async ({ page, dispatch }) => {
    await withHostBridge(page, firstLaunch(dispatch.url));
    await page.goto(dispatch.url);
    const { field, status, apply } = endpointDialog(page);
    await expect(field).toBeFocused();
    const refusing = `http://127.0.0.1:${await closedPort()}`;
    const unreachable = 'Could not reach the server. Check the URL and ensure the server is running.';
    const cases: Array<{ name: string; typed: string; plan?: Record<string, unknown>; text: string }> = [
      { name: 'a refusing server', typed: refusing, text: unreachable },
      { name: 'a missing scheme', typed: dispatch.url.replace('http://', ''), text: unreachable },
      { name: 'an error answer', typed: dispatch.url, plan: { status: 503 }, text: 'Server returned an error. Check the URL.' },
      {
        name: 'another kind of server',
        typed: `${dispatch.url}/`,
        plan: { status: 200, body: { status: 'ok', service: 'Grafana' } },
        text: "URL reached but this doesn't appear to be a Vellicor server.",
      },
      { name: 'a page that is not JSON', typed: `${dispatch.url}/radio/`, text: unreachable },
      { name: 'the dispatch server, typed with blanks', typed: `   ${dispatch.url}   `, text: 'Connected — Stand-in County' },
    ];
    for (const c of cases) {
      if (c.plan) await dispatch.control('fail', { path: 'GET /api/health', times: 1, ...c.plan });
      await field.fill(c.typed);
      await expect(status, c.name).toHaveText(c.text);
      await expect(apply, c.name).toBeEnabled({ enabled: c.text.startsWith('Connected') });
      if (c.text.startsWith('Connected')) await expect(field, c.name).not.toHaveAttribute('aria-invalid');
      else await expect(field, c.name).toHaveAttribute('aria-invalid', 'true');
    }
  });

  test('a server slower than 5 s is given up; one a little slow passes', async ({ page, dispatch }) => {
    await withHostBridge(page, firstLaunch(dispatch.url));
    await page.clock.install();
    await page.goto(dispatch.url);
    const { field, status } = endpointDialog(page);
    await expect(field).toBeFocused();
    // From here on page time moves only when the test moves it.
    await page.clock.pauseAt(Date.now() + 60_000);

    await dispatch.control('slow', { path: 'GET /api/health', delayMs: 60_000 });
    await field.fill(dispatch.url);
    await page.clock.runFor(800);
    await expect.poll(async () => (await dispatch.requests()).filter((r) => r.route === 'GET /api/health').length).toBe(2);
    await page.clock.runFor(4900);
    await expect(status).toHaveText('Checking connection…');
    await page.clock.runFor(100);
    await expect(status).toHaveText('Could not reach the server. Check the URL and ensure the server is running.');

    // Under the limit in page time, however long the answer takes in the test's own time.
    await dispatch.control('slow', { path: 'GET /api/health', delayMs: 1500 });
    await field.fill(`${dispatch.url}/`);
    await page.clock.runFor(800 + 4900);
    await expect(status).toHaveText('Connected — Stand-in County', { timeout: 10_000 });
  });
});

test.describe('changing the server', () => {
  test('resets the board and signs in again at the new server', async ({ page, dispatch }) => {
    const second = await aSecondServer();
    try {
      await withHostBridge(page, { ...firstLaunch(dispatch.url), has_configured_endpoint: true });
      await page.goto(dispatch.url);
      await signInWithNac(page);
      await boardLoaded(page);
      // The first server ends the session: the sign-in dialog offers the way to another server.
      await dispatch.control('revoke-sessions');
      const signIn = page.getByRole('dialog');
      await expect(signIn.getByText('Sign in to continue')).toBeVisible({ timeout: 10_000 });
      await signIn.getByRole('button', { name: 'Change Endpoint' }).click();

      const { dialog, field, status, apply } = endpointDialog(page);
      await expect(dialog.getByRole('heading')).toHaveText('Change Endpoint');
      await expect(dialog).toContainText('Update the dispatch server URL. A live connection test will run automatically.');
      await expect(field).toHaveValue(dispatch.url);
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible();
      await page.getByRole('button', { name: 'Change Endpoint' }).click();

      // Two trailing slashes lose only one, so the test asks for "//api/health", which the server does not know.
      await field.fill(`${second.url}//`);
      await expect(status).toHaveText('Server returned an error. Check the URL.');
      await field.fill(`${second.url}/`);
      await expect(status).toHaveText('Connected — Harbor District');
      await shoot(page, { path: path.join(outputDir, 'endpoint', 'dark-change.png') });
      await apply.click();
      await expect(page.getByRole('dialog').getByText('Sign in to continue')).toBeVisible();
      await expect(page.getByText(`(${second.url})`)).toBeVisible();
      const stored = (await hostCalls(page, 'update_settings')).at(-1) as { newSettings: HostSettings };
      expect(stored.newSettings).toMatchObject({ endpoint: second.url, has_configured_endpoint: true });

      const firstRequestsBefore = (await dispatch.requests()).length;
      await signInWithNac(page);
      // The board is the new server's: its one zone, not the two of the first.
      await expect(page.locator('[data-board-zones="1"]')).toBeAttached();
      const auth = second.requests.find((r: { route: string }) => r.route === 'POST /radio/dispatch/auth');
      expect(auth?.body).toEqual({ nacId: '141', callsign: '2L-319', tauriBaseURL: new URL(dispatch.url).origin });
      await expect.poll(() => second.events.filter((e: { event: string }) => e.event === 'setSpeakerChannel').map((e: { payload: unknown }) => e.payload)).toEqual(['462.55']);
      await clickWithTheMouse(page, 'Leave channel');
      await expect.poll(() => sent(second.events, 'setSpeakerChannel')).toEqual(['462.55', null]);
      expect((await dispatch.requests()).length).toBe(firstRequestsBefore);
      expect(((await dispatch.get('links')) as { live: number }).live).toBe(0);
    } finally {
      await second.close();
    }
  });
});
