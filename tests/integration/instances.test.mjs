// One running program per data folder: a second start on the same folder says
// so and ends without touching the first one's data; programs on different
// folders run side by side.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  READY_LINE as READY, closeMainWindowAndWait, closeWindow, programTestFrame, startHost,
} from './lib/host-harness.mjs';

const APP_ID = 'app.vellicor.panel';
const ALREADY_RUNNING = /^Vellicor Panel is already running with the data folder (.+); this start ends here/;

const frame = programTestFrame('vp-instances-');
const newDataHome = frame.newDataHome;
const launch = (dataHome) => frame.launch(dataHome);

// The data folder's files and their sizes and times, to see that nothing changed.
function folderState(folder) {
  return ['settings.json', 'instance.lock'].map((name) => {
    const file = path.join(folder, name);
    if (!existsSync(file)) return [name, null];
    const info = statSync(file);
    return [name, info.size, info.mtimeMs, readFileSync(file, 'utf8')];
  });
}

// Whether a running program holds the folder's lock.
function folderLocked(folder) {
  try {
    execFileSync('flock', ['--nonblock', '--conflict-exit-code', '75', path.join(folder, 'instance.lock'), 'true']);
    return false;
  } catch (e) {
    if (e.status === 75) return true;
    throw e;
  }
}

describe('one program per data folder', () => {
  test('a second start on the same folder ends with its line; the first keeps running and saving', async () => {
    const dataHome = newDataHome();
    const folder = path.join(dataHome, APP_ID);
    const first = await launch(dataHome);
    try {
      const saved = await first.page.invoke('update_settings', {
        newSettings: { endpoint: 'http://127.0.0.1:30120', ptt_key: 'F5', has_configured_endpoint: true },
      });
      assert.equal(saved.ok, true, JSON.stringify(saved));
      const before = folderState(folder);

      const second = await startHost({ display: frame.display, dataHome });
      const { code } = await second.waitForExit();
      assert.equal(code, 0, second.describe());
      const line = second.lines.find((l) => ALREADY_RUNNING.test(l));
      assert.ok(line, second.describe());
      assert.equal(line.match(ALREADY_RUNNING)[1], folder);
      assert.equal(second.lines.some((l) => l.startsWith('Serving the console') || l === READY), false,
        'it started nothing');
      assert.deepEqual(folderState(folder), before, 'the first one\'s data is untouched');

      // The first one still answers and saves.
      const again = await first.page.invoke('update_settings', {
        newSettings: { endpoint: 'http://127.0.0.1:30121', ptt_key: 'F6', has_configured_endpoint: true },
      });
      assert.equal(again.ok, true, JSON.stringify(again));
      assert.equal(JSON.parse(readFileSync(path.join(folder, 'settings.json'), 'utf8')).ptt_key, 'F6');
      assert.equal(first.host.exitCode, undefined);
    } finally {
      await closeMainWindowAndWait(frame.display, first);
    }

    // Once the first one has ended, the folder is free again.
    const later = await launch(dataHome);
    try {
      assert.equal((await later.page.invoke('get_settings')).value.ptt_key, 'F6');
    } finally {
      await closeMainWindowAndWait(frame.display, later);
    }
  });

  test('a restart asked by the page starts the program again once the first one has let go of the folder', async () => {
    const dataHome = newDataHome();
    const folder = path.join(dataHome, APP_ID);
    const first = await launch(dataHome);
    try {
      // Not awaited: the page may be gone before its answer is read.
      first.page.invoke('plugin:process|restart').catch(() => {});
      const { code } = await first.host.waitForExit();
      assert.equal(code, 0, first.host.describe());
      first.page.close();
      // The successor writes to the same output; it was not turned away.
      const deadline = Date.now() + 20000;
      const started = () => first.host.lines.filter((l) => l === READY).length;
      while (started() < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      assert.equal(started(), 2, first.host.describe());
      assert.equal(first.host.lines.some((l) => ALREADY_RUNNING.test(l)), false);
      assert.equal(folderLocked(folder), true, 'the successor holds the folder');
    } finally {
      await closeWindow(frame.display, 'Vellicor Panel');
    }
    const deadline = Date.now() + 20000;
    while (folderLocked(folder) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.equal(folderLocked(folder), false, 'the successor ended');
  });

  test('programs on separate data folders run side by side', async () => {
    const apps = [];
    try {
      apps.push(await launch(newDataHome()));
      apps.push(await launch(newDataHome()));
      const origins = await Promise.all(apps.map((app) => app.page.evaluate('location.origin')));
      assert.notEqual(origins[0], origins[1], 'each serves its own origin');
      for (const [app, key] of [[apps[0], 'F7'], [apps[1], 'F8']]) {
        const saved = await app.page.invoke('update_settings', {
          newSettings: { endpoint: '', ptt_key: key, has_configured_endpoint: false },
        });
        assert.equal(saved.ok, true, JSON.stringify(saved));
      }
      assert.equal((await apps[0].page.invoke('get_settings')).value.ptt_key, 'F7');
      assert.equal((await apps[1].page.invoke('get_settings')).value.ptt_key, 'F8');
    } finally {
      // Both windows carry the same title: they close together.
      apps.forEach((app) => app.page.close());
      if (apps.length > 0) await closeWindow(frame.display, 'Vellicor Panel');
      for (const app of apps) {
        const { code } = await app.host.waitForExit();
        assert.equal(code, 0, app.host.describe());
        await app.host.kill();
      }
    }
  });
});
