// The real program signed in at the stand-in server, which then goes away for 15 s: the console's
// reconnection series ends in a page reload while the server is still gone, and when it comes
// back the console is signed in and linked again by itself, without the sign-in dialog's help.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';
import { launchSignedIn, until } from './lib/signed-in-console.mjs';
import { startDispatchServer } from '../dispatch-server/server.mjs';

const OUTAGE_MS = 15000;
const BACK_WITHIN_MS = 10000;

const frame = programTestFrame('vp-outage-');
let standIn;
let app;

describe('a 15 s outage of the dispatch server', () => {
  before(async () => {
    standIn = await startDispatchServer({ scenario: 'basic', port: 0 });
    const micTone = { freq: 440, ms: 1000, amplitude: 0.1 };
    app = await launchSignedIn({ display: frame.display, dataHome: frame.newDataHome(), standIn, micTone });
  });

  after(async () => {
    try {
      if (app) await closeMainWindowAndWait(frame.display, app);
    } finally {
      await standIn?.close();
    }
  });

  test('the console reloads while the server is gone and is signed in and linked within 10 s of its return', { timeout: 60000 }, async (t) => {
    const { page } = app;
    await page.evaluate('window.__beforeOutage = true');
    const accepted = () => standIn.handshakes.filter((h) => h.outcome === 'accepted');
    const linksBefore = accepted().length;
    const answer = await fetch(`${standIn.url}/__control/outage`, { method: 'POST', body: JSON.stringify({ forMs: OUTAGE_MS }) });
    assert.equal(answer.status, 200);
    const backAt = Date.now() + OUTAGE_MS;
    // The series gives up after 5 s and reloads the page, long before the server returns.
    await until(async () => (await page.evaluate('window.__beforeOutage === undefined && document.readyState === "complete"').catch(() => false)), 12000, 'the page reloads');
    assert.ok(Date.now() < backAt, 'reloaded while the server is still gone');
    const link = await until(() => accepted()[linksBefore], OUTAGE_MS + BACK_WITHIN_MS + 5000, 'a new link after the outage');
    const after = link.at - backAt;
    assert.ok(after < BACK_WITHIN_MS, `linked ${after} ms after the server returned`);
    const session = await until(() => standIn.events.find((e) => e.at >= backAt && e.event === 'setDispatchSession'), 5000, 'the session announced on the new link');
    assert.ok(session.at - backAt < BACK_WITHIN_MS, `signed in ${session.at - backAt} ms after the server returned`);
    t.diagnostic(`linked ${after} ms and signed in ${session.at - backAt} ms after the server returned`);
    // Signed in: the board is shown and the sign-in dialog is not.
    await until(async () => page.evaluate("document.querySelector('input[name=nac]') === null && document.querySelector('[data-board-zones]') !== null"), 5000, 'the board without the sign-in dialog');
  });
});
