// The update check of the real program against a dispatch server on
// 127.0.0.1: a package signed with the test key pair is verified, written to
// a private folder and started, and the program ends; a package or signature
// that does not verify is refused before anything is written or started; the
// console's update flow follows the download on the program's own bridge.
// vellicor-panel-testkey is the program built to trust that test key.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import {
  CdpPage, buildDir, closeWindow, programPath, removeDir, startHost, startXvfb, tempDir,
} from './lib/host-harness.mjs';

const READY = 'Global PTT monitoring initialized';
const testkeyProgram = path.join(buildDir, 'vellicor-panel-testkey');
const testSecretKey = path.join(buildDir, 'tests', 'update-key', 'test.key');
const PLATFORM = 'linux-x86_64';

let xvfb;
let work;
let server;
let port;
// path -> { status, body, headers }
const routes = new Map();
const requests = [];
// Answers of routes marked `hold`, sent when the test releases them.
const held = [];

before(async () => {
  for (const file of [programPath, testkeyProgram, testSecretKey]) {
    assert.ok(existsSync(file), `build the programs first: ${file}`);
  }
  xvfb = await startXvfb();
  work = tempDir('vp-update-');
  server = http.createServer((req, res) => {
    requests.push({ url: req.url, accept: req.headers.accept, agent: req.headers['user-agent'] });
    const route = routes.get(req.url);
    if (route?.slowMs) return sendSlowly(route, res);
    if (route?.hold) {
      held.push(() => {
        res.writeHead(route.status ?? 200, route.headers ?? {});
        res.end(route.body);
      });
      return;
    }
    if (!route) {
      res.writeHead(404, 'Not Found');
      return res.end();
    }
    res.writeHead(route.status ?? 200, route.headers ?? {});
    res.end(route.body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
});

// The body in small pieces spread over `slowMs`, the way a large package
// arrives over a slow line; a closed connection stops the sending.
function sendSlowly(route, res) {
  const pieces = 24;
  const size = Math.ceil(route.body.length / pieces);
  route.startedAt = Date.now();
  res.writeHead(route.status ?? 200, route.headers ?? {});
  let sent = 0;
  const timer = setInterval(() => {
    res.write(route.body.subarray(sent, sent + size));
    sent += size;
    if (sent >= route.body.length) {
      clearInterval(timer);
      res.end();
    }
  }, route.slowMs / pieces);
  res.on('close', () => clearInterval(timer));
}

after(async () => {
  await new Promise((r) => server?.close(r));
  await xvfb?.stop();
  if (work) removeDir(work);
});

// The "installer": a script that records each run, its arguments and the
// mode of the folder it was started from.
function makeInstaller(name) {
  const record = path.join(work, `${name}.record`);
  const file = path.join(work, `${name}.sh`);
  writeFileSync(file,
    '#!/bin/sh\n' +
    `printf 'ran %s %s\\n' "$*" "$(stat -c %a "$(dirname "$0")")" >> '${record}'\n`);
  chmodSync(file, 0o755);
  execFileSync('minisign', ['-S', '-s', testSecretKey, '-m', file, '-x', `${file}.minisig`], { stdio: 'ignore' });
  return {
    record,
    bytes: readFileSync(file),
    signature: readFileSync(`${file}.minisig`, 'utf8'),
    runs: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
  };
}

const base64 = (text) => Buffer.from(text).toString('base64');

function publish({ version, packageBytes, signature, withLength = true }) {
  routes.set('/radio/dispatch/update.json', {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      version,
      notes: 'test release',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { [PLATFORM]: { url: `http://127.0.0.1:${port}/pkg/installer`, signature: base64(signature) } },
    }),
  });
  routes.set('/pkg/installer', {
    headers: {
      'Content-Type': 'application/octet-stream',
      ...(withLength ? { 'Content-Length': String(packageBytes.length) } : {}),  // else chunked
    },
    body: packageBytes,
  });
}

async function launch(program, tmp) {
  const dataHome = tempDir('vp-update-home-');
  const host = await startHost({ display: xvfb.display, dataHome, program, env: { TMPDIR: tmp } });
  try {
    await host.waitForLine(READY);
    const page = await CdpPage.connect(host.debugPort);
    await page.waitFor('typeof window.__VELLICOR__ === "object"');
    return { host, page, dataHome };
  } catch (e) {
    await host.kill();
    throw e;
  }
}

async function closeAndWait({ host, page, dataHome }) {
  try {
    page.close();
    await closeWindow(xvfb.display, 'Vellicor Panel');
    const { code } = await host.waitForExit();
    assert.equal(code, 0, host.describe());
  } finally {
    await host.kill();
    removeDir(dataHome);
  }
}

const updateFolders = (tmp) => readdirSync(tmp).filter((n) => n.startsWith('vellicor-panel-update-'));
const endpoint = () => `http://127.0.0.1:${port}///`;

describe('packages that must not run', () => {
  const tmp = tempDir('vp-update-tmp-');
  let app;
  before(async () => {
    app = await launch(testkeyProgram, tmp);
    await app.page.evaluate(
      "window.__progress = []; window.__VELLICOR__.event.listen('update-progress', (e) => window.__progress.push(e.payload)).then(() => true)",
    );
  });
  after(async () => {
    if (app) await closeAndWait(app);
    removeDir(tmp);
  });

  const tamperings = [
    {
      name: 'a changed package',
      make: (pkg) => ({ packageBytes: Buffer.concat([pkg.bytes, Buffer.from('\n')]), signature: pkg.signature }),
      error: 'the update signature does not match the downloaded package',
      contentLength: (size) => size,
    },
    {
      name: 'a changed trusted comment',
      make: (pkg) => ({
        packageBytes: pkg.bytes,
        signature: pkg.signature.replace(/^trusted comment: .*$/m, 'trusted comment: timestamp:0\tfile:other'),
        withLength: false,
      }),
      error: 'the trusted comment of the update signature does not verify',
      contentLength: () => 0,
    },
  ];
  for (const c of tamperings) {
    test(`${c.name} is refused and nothing is written or started`, async () => {
      const pkg = makeInstaller(c.name.replace(/\W+/g, '-'));
      const published = c.make(pkg);
      publish({ version: '5.9.0', ...published });
      await app.page.evaluate('window.__progress.length = 0');
      const got = await app.page.invoke('check_for_update', { endpoint: endpoint() });
      assert.deepEqual(got, { ok: false, error: c.error });
      // The whole download was reported before it was checked.
      const size = published.packageBytes.length;
      const progress = await app.page.evaluate('window.__progress');
      assert.ok(progress.length > 0);
      for (const event of progress) {
        assert.deepEqual(Object.keys(event), ['chunk', 'content_length']);
        assert.ok(event.chunk > 0);
        assert.equal(event.content_length, c.contentLength(size));
      }
      assert.equal(progress.reduce((sum, e) => sum + e.chunk, 0), size);
      assert.deepEqual(pkg.runs(), []);
      assert.deepEqual(updateFolders(tmp), []);
      assert.equal(app.host.exitCode, undefined, 'the program keeps running');
    });
  }

  test('the check runs off the main thread; overlapping checks each get their answer', async () => {
    const pkg = makeInstaller('held');
    publish({ version: '5.8.0', packageBytes: pkg.bytes, signature: pkg.signature });
    routes.get('/radio/dispatch/update.json').hold = true;
    try {
      await app.page.evaluate(
        'window.__checks = [1, 2].map(() => window.__VELLICOR__.core.invoke("check_for_update", ' +
          `{ endpoint: ${JSON.stringify(endpoint())} }).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e })));` +
          'true',
      );
      const deadline = Date.now() + 10000;
      while (held.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      assert.equal(held.length, 2, 'each call asked the server itself');
      // Both manifests are still outstanding, yet the host answers other calls.
      assert.equal((await app.page.invoke('get_settings')).ok, true);
    } finally {
      delete routes.get('/radio/dispatch/update.json').hold;
      held.splice(0).forEach((release) => release());
    }
    assert.deepEqual(await app.page.evaluate('Promise.all(window.__checks)'), [
      { ok: true, v: { updated: false } }, { ok: true, v: { updated: false } },
    ]);
  });

  test('a manifest over 1 MiB and a package over the limit are refused before anything is written', async () => {
    const pkg = makeInstaller('limits');
    const cases = [
      {
        name: 'a manifest over 1 MiB',
        setup: () => {
          publish({ version: '5.9.0', packageBytes: pkg.bytes, signature: pkg.signature });
          const manifest = JSON.parse(routes.get('/radio/dispatch/update.json').body);
          manifest.notes = 'n'.repeat(1024 * 1024);
          routes.get('/radio/dispatch/update.json').body = JSON.stringify(manifest);
        },
        error: 'the update manifest is larger than 1 MiB',
        asked: ['/radio/dispatch/update.json'],
      },
      {
        name: 'a package announced over the limit',
        setup: () => {
          publish({ version: '5.9.0', packageBytes: pkg.bytes, signature: pkg.signature });
          // Announced, never sent: the length alone refuses it.
          routes.get('/pkg/installer').headers['Content-Length'] = String(512 * 1024 * 1024 + 1);
        },
        error: 'the update package is larger than 512 MiB, the most this program downloads',
        asked: ['/radio/dispatch/update.json', '/pkg/installer'],
      },
    ];
    for (const c of cases) {
      c.setup();
      requests.length = 0;
      await app.page.evaluate('window.__progress.length = 0');
      const got = await app.page.invoke('check_for_update', { endpoint: endpoint() });
      assert.deepEqual(got, { ok: false, error: c.error }, c.name);
      assert.deepEqual(requests.map((r) => r.url), c.asked, c.name);
      assert.deepEqual(await app.page.evaluate('window.__progress'), [], `${c.name}: not a byte was taken`);
      assert.deepEqual(updateFolders(tmp), [], c.name);
      assert.deepEqual(pkg.runs(), [], c.name);
      assert.equal(app.host.exitCode, undefined, `${c.name}: the program keeps running`);
    }
  });

  test('the same version is no update', async () => {
    const pkg = makeInstaller('same-version');
    publish({ version: '5.8.0', packageBytes: pkg.bytes, signature: pkg.signature });
    requests.length = 0;
    assert.deepEqual(await app.page.invoke('check_for_update', { endpoint: endpoint() }),
      { ok: true, value: { updated: false } });
    assert.deepEqual(requests.map((r) => r.url), ['/radio/dispatch/update.json'], 'the slashes are gone');
    assert.equal(requests[0].accept, 'application/json');
    assert.match(requests[0].agent, /^vellicor-panel-updater\/\S+/);
    assert.deepEqual(pkg.runs(), []);
  });
});

test('the shipped program does not trust the test key', async () => {
  const tmp = tempDir('vp-update-tmp-');
  const app = await launch(programPath, tmp);
  try {
    const pkg = makeInstaller('shipped');
    publish({ version: '5.9.0', packageBytes: pkg.bytes, signature: pkg.signature });
    const got = await app.page.invoke('check_for_update', { endpoint: endpoint() });
    assert.equal(got.ok, false);
    assert.match(got.error, /^the update was signed with the key \S+, not with the configured key \S+$/);
    assert.deepEqual(pkg.runs(), []);
    assert.deepEqual(updateFolders(tmp), []);
  } finally {
    await closeAndWait(app);
    removeDir(tmp);
  }
});

test('a verified update is started once, from a private folder, in passive mode, and ends the program', async () => {
  const tmp = tempDir('vp-update-tmp-');
  const app = await launch(testkeyProgram, tmp);
  try {
    const pkg = makeInstaller('verified');
    publish({ version: '5.9.0', packageBytes: pkg.bytes, signature: pkg.signature });
    requests.length = 0;
    // Not awaited: the answer may never come, as the program ends.
    app.page.evaluate(`window.__VELLICOR__.core.invoke('check_for_update', { endpoint: ${JSON.stringify(endpoint())} })`)
      .catch(() => {});
    const { code } = await app.host.waitForExit();
    assert.equal(code, 0, app.host.describe());

    const deadline = Date.now() + 5000;
    while (pkg.runs().length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(pkg.runs(), ['ran --passive 700']);
    assert.deepEqual(requests.map((r) => [r.url, r.accept]), [
      ['/radio/dispatch/update.json', 'application/json'],
      ['/pkg/installer', 'application/octet-stream'],
    ]);
  } finally {
    await app.host.kill();
    removeDir(app.dataHome);
    removeDir(tmp);
  }
});

test('closing the main window during a download ends the program at once; nothing is started or left', async () => {
  const tmp = tempDir('vp-update-tmp-');
  const app = await launch(testkeyProgram, tmp);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    const pkg = makeInstaller('closed-during-download');
    publish({ version: '5.9.0', packageBytes: pkg.bytes, signature: pkg.signature });
    const download = routes.get('/pkg/installer');
    download.slowMs = 12000;
    app.page.evaluate(`window.__VELLICOR__.core.invoke('check_for_update', { endpoint: ${JSON.stringify(endpoint())} })`)
      .catch(() => {});
    const deadline = Date.now() + 10000;
    while (updateFolders(tmp).length === 0 && Date.now() < deadline) await sleep(50);
    assert.equal(updateFolders(tmp).length, 1, 'the download began writing its private folder');
    await sleep(Math.max(0, download.startedAt + 2500 - Date.now()));

    app.page.close();
    const closedAt = Date.now();
    await closeWindow(xvfb.display, 'Vellicor Panel');
    const { code } = await app.host.waitForExit(5000);
    assert.equal(code, 0, app.host.describe());
    assert.ok(Date.now() - closedAt < 5000);
    assert.deepEqual(updateFolders(tmp), [], 'the private download folder is gone');

    // Past the end of the download: the package never ran.
    await sleep(15000);
    assert.deepEqual(pkg.runs(), []);
    assert.deepEqual(updateFolders(tmp), []);
  } finally {
    await app.host.kill();
    removeDir(app.dataHome);
    removeDir(tmp);
  }
});

describe("the console's update flow on the program's bridge", () => {
  const tmp = tempDir('vp-update-tmp-');
  let app;
  before(async () => {
    app = await launch(testkeyProgram, tmp);
    const probe = await build({
      entryPoints: [path.join(path.dirname(fileURLToPath(import.meta.url)), 'probes', 'updateFlow.ts')],
      bundle: true, format: 'iife', platform: 'browser', target: 'es2021', write: false, logLevel: 'error',
    });
    await app.page.evaluate(`${probe.outputFiles[0].text}; true`);
  });
  after(async () => {
    if (app) await closeAndWait(app);
    removeDir(tmp);
  });

  const runFlow = () => app.page.evaluate(`window.__updateFlow.run(${JSON.stringify(endpoint())})`);

  test('progress to 100 and the refusal shown; a retry starts again with one subscription', async () => {
    const pkg = makeInstaller('console-flow');
    const tampered = { packageBytes: Buffer.concat([pkg.bytes, Buffer.alloc(256 * 1024, 0x23)]), signature: pkg.signature };
    publish({ version: '5.9.0', ...tampered });
    const failed = await runFlow();
    assert.deepEqual(failed.statuses, ['checking', 'downloading', 'error']);
    assert.equal(failed.error, 'the update signature does not match the downloaded package');
    assert.equal(failed.progress.at(-1), 100);
    assert.deepEqual(failed.progress, [...failed.progress].sort((a, b) => a - b), 'progress only grows');
    assert.deepEqual(failed.subscriptionsSeenByEvents, [1]);
    assert.equal(failed.liveAfter, 0);

    const retried = await runFlow();
    assert.deepEqual(retried.statuses, ['checking', 'downloading', 'error']);
    assert.equal(retried.progress[0], 0, 'a retry starts from 0');
    assert.equal(retried.progress.at(-1), 100);
    assert.deepEqual(retried.subscriptionsSeenByEvents, [1], 'the failed run left no subscription behind');
    assert.equal(retried.liveAfter, 0);

    publish({ version: '5.8.0', packageBytes: pkg.bytes, signature: pkg.signature });
    const current = await runFlow();
    assert.deepEqual(current.statuses, ['checking', 'downloading', 'idle']);
    assert.equal(current.error, '');
    assert.equal(current.liveAfter, 0);
    assert.deepEqual(pkg.runs(), []);
  });

  test('an endpoint without a scheme is refused by the host, and its text shown', async () => {
    const flow = await app.page.evaluate("window.__updateFlow.run('10.0.0.9:30120')");
    assert.deepEqual([flow.statuses, flow.error, flow.progress, flow.liveAfter],
      [['checking', 'downloading', 'error'], 'relative URL without a base', [], 0]);
  });
});
