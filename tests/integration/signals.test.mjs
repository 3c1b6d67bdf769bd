// Termination signals end the real program the way closing its main window
// does: what the console wrote to web storage just before is there after a
// restart, the settings are in settings.json, and the exit code is 0.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';

const APP_ID = 'app.vellicor.panel';
const settingsFile = (dataHome) => path.join(dataHome, APP_ID, 'settings.json');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const frame = programTestFrame('vp-signals-');

describe('a termination signal', () => {
  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    test(`${signal} half a second after a write keeps it and ends the program with code 0`, async () => {
      const dataHome = frame.newDataHome();
      const app = await frame.launch(dataHome);
      let ended;
      try {
        const current = (await app.page.invoke('get_settings')).value;
        const chosen = { ...current, ptt_key: 'F7', ptt_type: 'keyboard' };
        assert.deepEqual(await app.page.invoke('update_settings', { newSettings: chosen }), { ok: true, value: null });
        await app.page.evaluate(`localStorage.setItem('dispatch_probe', '${signal} kept'); true`);
        await sleep(500);
        app.page.close();
        const signalledAt = Date.now();
        app.host.proc.kill(signal);
        ended = await app.host.waitForExit(5000);
        assert.ok(Date.now() - signalledAt < 5000);
        assert.deepEqual(ended, { code: 0, signal: null }, app.host.describe());
        assert.ok(app.host.lines.includes(`Received ${signal}; closing the program as its main window would`),
          app.host.describe());
        assert.deepEqual(JSON.parse(readFileSync(settingsFile(dataHome), 'utf8')), chosen);
      } finally {
        await app.host.kill();
      }

      const again = await frame.launch(dataHome);
      try {
        await again.page.waitFor('typeof window.__VELLICOR__ === "object"');  // the console's own document
        assert.equal(await again.page.evaluate("localStorage.getItem('dispatch_probe')"), `${signal} kept`);
      } finally {
        await closeMainWindowAndWait(frame.display, again);
      }
    });
  }
});
