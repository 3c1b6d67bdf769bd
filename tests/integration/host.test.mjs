// The real program under Xvfb: start-up lines, the settings commands from the
// page, settings kept across a restart, unreadable stores left alone, and
// pages of other origins refused.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { execFile, execFileSync } from 'node:child_process';
import path from 'node:path';
import { READY_LINE as READY, closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';

const APP_ID = 'app.vellicor.panel';
const START_LINES = ['Successfully initialized global device event handler', READY];
const KNOWN_LINE = /^(Loading settings from store: |Successfully initialized|Global PTT monitoring|Settings saved)/;

const settingsFile = (dataHome) => path.join(dataHome, APP_ID, 'settings.json');
const SANDBOX_OFF = "The web engine's sandbox is off (QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox, as running as " +
  "root needs): its pages, the dispatch server's sign-in pages among them, run without that protection; " +
  'run Vellicor Panel as the desktop user instead';
// The harness turns the sandbox off for root, as the run and test scripts do.
const sandboxOff = process.getuid?.() === 0 || process.env.QTWEBENGINE_DISABLE_SANDBOX !== undefined;

const frame = programTestFrame('vp-host-');
const newDataHome = frame.newDataHome;
const launch = (dataHome) => frame.launch(dataHome);

describe('settings from the page', () => {
  const dataHome = newDataHome();
  const chosen = {
    endpoint: 'http://127.0.0.1:30120',
    ptt_key: 'F5',
    has_configured_endpoint: true,
    ptt_type: 'mouse',
    ptt_mouse_button: 4,
  };

  test('prints the start-up lines in order and answers the defaults', async () => {
    const app = await launch(dataHome);
    try {
      assert.deepEqual(app.host.lines.filter((l) => KNOWN_LINE.test(l)), START_LINES);
      assert.equal(app.host.lines.filter((l) => l === SANDBOX_OFF).length, sandboxOff ? 1 : 0, app.host.describe());

      const got = await app.page.invoke('get_settings', {});
      assert.equal(got.ok, true, JSON.stringify(got));
      assert.deepEqual(Object.keys(got.value), [
        'endpoint', 'ptt_key', 'has_configured_endpoint', 'ptt_type', 'ptt_mouse_button',
      ]);
      assert.match(got.value.endpoint, /^https:\/\/[^/]+$/);
      assert.equal(got.value.endpoint.length, 34);
      assert.deepEqual({ ...got.value, endpoint: '' }, {
        endpoint: '', ptt_key: 'T', has_configured_endpoint: false, ptt_type: 'keyboard', ptt_mouse_button: 0,
      });

      const saved = await app.page.invoke('update_settings', { newSettings: chosen });
      assert.deepEqual(saved, { ok: true, value: null });
      await app.host.waitForLine(
        'Settings saved to store: endpoint=http://127.0.0.1:30120, ptt_key=F5, ptt_type=mouse, ' +
          'ptt_mouse_button=4, has_configured_endpoint=true',
      );
      await app.host.waitForLine('Updated current PTT mouse button to: 4');
      const tail = app.host.lines.slice(app.host.lines.findIndex((l) => l.startsWith('Settings saved')) + 1);
      assert.deepEqual(tail.slice(0, 6), [
        'PTT key changed from T to: F5', 'Updated current PTT key to: F5',
        'PTT type changed from keyboard to: mouse', 'Updated current PTT type to: mouse',
        'PTT mouse button changed to: 4', 'Updated current PTT mouse button to: 4',
      ]);
      assert.deepEqual(JSON.parse(readFileSync(settingsFile(dataHome), 'utf8')), chosen);
      // The console keeps its own settings in web storage and its session in cookies.
      await app.page.evaluate("localStorage.setItem('vp-probe', 'kept'); document.cookie = 'vp_probe=kept; path=/'");
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });

  test('rejects unknown commands and unreadable arguments with the framework texts', async () => {
    const app = await launch(newDataHome());
    try {
      assert.deepEqual(await app.page.invoke('get_setting', {}), {
        ok: false, error: 'command get_setting not found',
      });
      const missing = await app.page.invoke('update_settings', {});
      assert.equal(missing.ok, false);
      assert.match(missing.error, /`newSettings`.*`update_settings`/);
      const bad = await app.page.invoke('update_settings', { newSettings: { ...chosen, endpoint: null } });
      assert.equal(bad.ok, false);
      assert.match(bad.error, /newSettings.*update_settings.*invalid type: null, expected a string/);
      assert.equal((await app.page.invoke('get_settings')).value.ptt_key, 'T', 'nothing changed');
      assert.equal(app.host.lines.some((l) => l.startsWith('Settings saved')), false);
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });

  test('a restart loads the saved settings and keeps web storage and cookies', async () => {
    const app = await launch(dataHome);
    try {
      assert.deepEqual(app.host.lines.filter((l) => KNOWN_LINE.test(l)), [
        'Loading settings from store: endpoint=http://127.0.0.1:30120, ptt_key=F5, ptt_type=mouse, ' +
          'ptt_mouse_button=4, has_configured_endpoint=true',
        ...START_LINES,
      ]);
      assert.deepEqual(await app.page.invoke('get_settings'), { ok: true, value: chosen });
      assert.equal(await app.page.evaluate("localStorage.getItem('vp-probe')"), 'kept');
      assert.match(await app.page.evaluate('document.cookie'), /(^|; )vp_probe=kept(;|$)/);
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});

describe('an unreadable settings store', () => {
  const cases = [
    ['truncated JSON', '{"endpoint": "http://10.0.0.1:30120", "ptt_k'],
    ['wrong types', '{\n  "endpoint": 5,\n  "ptt_key": true,\n  "window": {"w": 3}\n}\n'],
    ['not an object', '["http://10.0.0.1:30120", "F5"]'],
  ];
  for (const [name, content] of cases) {
    test(`${name}: starts with defaults and leaves the file as it was`, async () => {
      const dataHome = newDataHome();
      mkdirSync(path.join(dataHome, APP_ID), { recursive: true });
      writeFileSync(settingsFile(dataHome), content);
      const app = await launch(dataHome);
      try {
        assert.equal(app.host.lines.some((l) => l.startsWith('Loading settings from store')), false);
        const got = await app.page.invoke('get_settings');
        assert.equal(got.ok, true, JSON.stringify(got));
        assert.equal(got.value.ptt_key, 'T');
        assert.equal(got.value.has_configured_endpoint, false);
      } finally {
        await closeMainWindowAndWait(frame.display, app);
      }
      assert.equal(readFileSync(settingsFile(dataHome), 'utf8'), content);
    });
  }
});

describe('settings store probes', () => {
  const deep = `{"endpoint": "http://10.0.0.1:30120", "ptt_key": "F5", "layout": ${'['.repeat(50000)}${']'.repeat(50000)}}`;
  const cases = [
    {
      name: 'a value nested 50,000 levels deep in an unknown key',
      plant: (folder) => writeFileSync(path.join(folder, 'settings.json'), deep),
      check: (folder) => assert.equal(readFileSync(path.join(folder, 'settings.json.unreadable'), 'utf8'), deep),
    },
    {
      name: 'a FIFO named settings.json',
      plant: (folder) => execFileSync('mkfifo', [path.join(folder, 'settings.json')]),
      check: (folder) => assert.ok(lstatSync(path.join(folder, 'settings.json.unreadable')).isFIFO()),
    },
    {
      name: 'a link planted as settings.json.tmp',
      plant: (folder) => {
        writeFileSync(path.join(folder, 'victim'), 'precious');
        symlinkSync(path.join(folder, 'victim'), path.join(folder, 'settings.json.tmp'));
      },
      check: (folder) => assert.equal(readFileSync(path.join(folder, 'victim'), 'utf8'), 'precious'),
    },
    {
      name: 'an unreadable settings.json removed while the program runs',
      plant: (folder) => writeFileSync(path.join(folder, 'settings.json'), '{"endpoint": '),
      whileRunning: (folder) => rmSync(path.join(folder, 'settings.json')),
      check: (folder) => assert.equal(existsSync(path.join(folder, 'settings.json.unreadable')), false),
    },
  ];
  for (const c of cases) {
    test(`${c.name}: starts with defaults, saves, and harms nothing`, async () => {
      const dataHome = newDataHome();
      const folder = path.join(dataHome, APP_ID);
      mkdirSync(folder, { recursive: true });
      c.plant(folder);
      const app = await launch(dataHome);
      try {
        assert.equal((await app.page.invoke('get_settings')).value.ptt_key, 'T');
        c.whileRunning?.(folder);
        const saved = await app.page.invoke('update_settings', {
          newSettings: { endpoint: 'http://127.0.0.1:30120', ptt_key: 'F9', has_configured_endpoint: true },
        });
        assert.deepEqual(saved, { ok: true, value: null });
        assert.equal((await app.page.invoke('get_settings')).value.ptt_key, 'F9', 'the program is still running');
      } finally {
        await closeMainWindowAndWait(frame.display, app);
      }
      assert.ok(lstatSync(settingsFile(dataHome)).isFile());
      assert.equal(JSON.parse(readFileSync(settingsFile(dataHome), 'utf8')).ptt_key, 'F9');
      c.check(folder);
    });
  }
});

describe('pages of other origins', () => {
  let foreign;
  let foreignUrl;
  before(async () => {
    foreign = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>elsewhere</title><p>another site</p>');
    });
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    foreignUrl = `http://127.0.0.1:${foreign.address().port}/signin`;
  });
  after(() => new Promise((r) => foreign.close(r)));

  test('see the bridge object but get every call refused', async () => {
    const app = await launch(newDataHome());
    try {
      await app.page.send('Page.navigate', { url: foreignUrl });
      await app.page.waitFor(`location.href === ${JSON.stringify(foreignUrl)} && document.readyState === 'complete'`);
      assert.equal(await app.page.evaluate('typeof window.__VELLICOR__'), 'object');
      assert.deepEqual(await app.page.invoke('get_settings'), {
        ok: false, error: 'Command get_settings not allowed by ACL',
      });
      const listened = await app.page.evaluate(
        'window.__VELLICOR__.event.listen("ptt-event", () => {}).then(() => "listening", (e) => e)',
      );
      assert.equal(listened, 'Command plugin:event|listen not allowed by ACL');
      assert.equal(app.host.lines.some((l) => l.startsWith('Settings saved')), false);
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });

  test('own pages may listen to host events', async () => {
    const app = await launch(newDataHome());
    try {
      const listened = await app.page.invoke('plugin:event|listen', { event: 'ptt-event' });
      assert.equal(listened.ok, true, JSON.stringify(listened));
      const unlisten = await app.page.evaluate(
        'window.__VELLICOR__.event.listen("update-progress", () => {}).then((u) => typeof u)',
      );
      assert.equal(unlisten, 'function');
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});

describe('the local origin', () => {
  test('with the first port taken, every start falls back to the same port, and web storage stays', async () => {
    // Whoever holds 17345 (this test, or another program) holds it for both starts.
    const squatter = net.createServer();
    const took = await new Promise((resolve) => {
      squatter.once('error', () => resolve(false));
      squatter.listen(17345, '127.0.0.1', () => resolve(true));
    });
    const dataHome = newDataHome();
    try {
      const origins = [];
      for (const run of ['first', 'second']) {
        const app = await launch(dataHome);
        try {
          const origin = await app.page.waitFor('location.protocol === "http:" && location.origin');
          origins.push(origin);
          assert.match(origin, /^http:\/\/127\.0\.0\.1:173(4[6-9]|5[0-2])$/, 'a port of the fixed list');
          assert.ok(app.host.lines.includes(`Port 17345 is in use; serving the console at ${origin}`),
            app.host.describe());
          assert.equal((await app.page.invoke('get_settings')).ok, true);
          // The console's own settings live in the origin's web storage.
          const stored = "JSON.parse(localStorage.getItem('dispatch_settings') ?? '{}')";
          if (run === 'first') {
            await app.page.evaluate(
              `localStorage.setItem('dispatch_settings', JSON.stringify({ ...${stored}, callsign: 'ORIGIN-7' })); true`);
          } else {
            assert.equal(await app.page.evaluate(`${stored}.callsign`), 'ORIGIN-7');
          }
        } finally {
          await closeMainWindowAndWait(frame.display, app);
        }
      }
      assert.equal(origins[1], origins[0]);
    } finally {
      await new Promise((r) => (took ? squatter.close(r) : r()));
    }
  });

  test('the start-up line names the port', async () => {
    const app = await launch(newDataHome());
    try {
      const origin = await app.page.waitFor('location.protocol === "http:" && location.origin');
      const line = app.host.lines.find((l) => /serving the console at /i.test(l));
      assert.ok(line === `Serving the console at ${origin}` ||
        line === `Port 17345 is in use; serving the console at ${origin}`, app.host.describe());
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});

describe('host events', () => {
  test('a push-to-talk key reaches the page as ptt-event, once per press and release', async () => {
    const app = await launch(newDataHome());
    try {
      const set = await app.page.invoke('update_settings', {
        newSettings: { endpoint: '', ptt_key: 'F8', has_configured_endpoint: false },
      });
      assert.equal(set.ok, true, JSON.stringify(set));
      await app.page.evaluate(
        'window.__events = []; window.__VELLICOR__.event.listen("ptt-event", (e) => window.__events.push(e)).then(() => true)',
      );
      await xdotool(['keydown', 'F8']);
      await app.page.waitFor('window.__events.length >= 1');
      await xdotool(['keyup', 'F8']);
      await app.page.waitFor('window.__events.length >= 2');
      assert.deepEqual(await app.page.evaluate('window.__events'), [
        { event: 'ptt-event', payload: { action: 'keydown', key: 'F8' } },
        { event: 'ptt-event', payload: { action: 'keyup', key: 'F8' } },
      ]);
    } finally {
      await closeMainWindowAndWait(frame.display, app);
    }
  });
});

function xdotool(args) {
  const env = { ...process.env, DISPLAY: frame.display };
  delete env.XAUTHORITY;
  return new Promise((resolve, reject) =>
    execFile('xdotool', args, { env }, (error) => (error ? reject(error) : resolve())),
  );
}
