// The real program under Xvfb, as the configuration makes it: the main window
// as the window manager sees it, the console served with its security header
// and only to its own host, the web engine's switches, the grant check of page
// calls, and external links handed to the system's handler.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  buildDir,
  CdpPage,
  closeMainWindowAndWait,
  listTargets,
  programPath,
  removeDir,
  startHost,
  startXvfb,
  tempDir,
} from './lib/host-harness.mjs';

const run = promisify(execFile);
const TITLE = 'Vellicor Panel';
const READY = 'Global PTT monitoring initialized';
const NO_TRAY = 'No system tray on this desktop; running without the tray icon';
const POLICY =
  "default-src 'self'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; connect-src 'self' http: https: ws: wss:; " +
  "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:";

let xvfb;
let host;
let page;
let origin;
let openedLog;
const dirs = [];

// A stand-in for the desktop's URL handler: it records what it was asked to open.
function fakeUrlHandler(dir) {
  const bin = path.join(dir, 'bin');
  mkdirSync(bin);
  const log = path.join(dir, 'opened.txt');
  writeFileSync(log, '');
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  return { bin, log };
}

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
  const dataHome = tempDir('vp-config-');
  dirs.push(dataHome);
  const handler = fakeUrlHandler(dataHome);
  openedLog = handler.log;
  host = await startHost({
    display: xvfb.display,
    dataHome,
    env: {
      PATH: `${handler.bin}:${process.env.PATH}`,
      // A test's own switch: there is no microphone here.
      QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream',
    },
  });
  try {
    await host.waitForLine(READY);
    page = await CdpPage.connect(host.debugPort);
    await page.waitFor('typeof window.__VELLICOR__ === "object"');
    origin = await page.evaluate('location.origin');
  } catch (e) {
    await host.kill();
    throw e;
  }
});

after(async () => {
  try {
    if (host && host.exitCode === undefined) await closeMainWindowAndWait(xvfb.display, { host, page });
    else page?.close();
  } finally {
    await host?.kill();
    await xvfb?.stop();
    dirs.forEach(removeDir);
  }
});

async function xprop(id) {
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.XAUTHORITY;
  const props = await run('xprop', ['-id', id], { env });
  const info = await run('xwininfo', ['-id', id], { env });
  return { props: props.stdout, info: info.stdout };
}

async function mainWindowId() {
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.XAUTHORITY;
  const { stdout } = await run('xdotool', ['search', '--name', `^${TITLE}$`], { env });
  const ids = stdout.split('\n').filter(Boolean);
  assert.equal(ids.length, 1, `windows titled ${TITLE}: ${ids}`);
  return ids[0];
}

// One request to the program's asset server, with a Host header of our choosing.
function request(urlPath, { method = 'GET', hostHeader } = {}) {
  const url = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port: url.port,
        path: urlPath,
        method,
        headers: { Host: hostHeader ?? url.host },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      },
    );
    req.on('error', reject);
    req.end();
  });
}

function directives(header) {
  return new Map(
    header.split(';').map((d) => d.trim()).filter(Boolean).map((d) => {
      const [name, ...sources] = d.split(/\s+/);
      return [name, sources];
    }),
  );
}

const sha256Source = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

describe('the main window as the window manager sees it', () => {
  test('title, class, size, centring, minimum size, dark frame and icon', async () => {
    const { props, info } = await xprop(await mainWindowId());
    assert.match(props, /^_NET_WM_NAME\(UTF8_STRING\) = "Vellicor Panel"$/m);
    assert.match(props, /^WM_CLASS\(STRING\) = "[^"]*", "VellicorPanel"$/m);
    assert.match(info, /Width: 1200\n/);
    assert.match(info, /Height: 800\n/);
    // Xvfb's screen is 1600 x 1000 and has no window manager to move the window.
    assert.match(info, /-geometry 1200x800\+200\+100/);
    assert.match(props, /program specified minimum size: 800 by 600/);
    assert.match(props, /^_GTK_THEME_VARIANT\(UTF8_STRING\) = "dark"$/m);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) =[\s\S]*Icon \(32 x 32\)/);
  });

  test('without a system tray the program says so once and goes on', () => {
    assert.equal(host.lines.filter((l) => l === NO_TRAY).length, 1, host.describe());
  });

  test('granted window queries answer from the calling window', async () => {
    assert.deepEqual(await page.invoke('plugin:window|inner_size'), { ok: true, value: { width: 1200, height: 800 } });
    assert.deepEqual(await page.invoke('plugin:window|title'), { ok: true, value: TITLE });
  });
});

describe('files dragged onto the window', () => {
  test('the page gets the drag events and the window opens nothing', async () => {
    const dropped = path.join(dirs[0], 'dropped.txt');
    writeFileSync(dropped, 'dropped');
    await page.evaluate(`window.__vpDrag = [];
      for (const t of ['dragenter', 'dragover', 'drop']) document.addEventListener(t, () => window.__vpDrag.push(t));
      true`);
    const data = { items: [], files: [dropped], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await page.send('Input.dispatchDragEvent', { type, x: 300, y: 300, data });
    }
    await new Promise((r) => setTimeout(r, 500));
    const seen = await page.evaluate('window.__vpDrag');
    assert.deepEqual(seen.slice(0, 2), ['dragenter', 'dragover']);
    assert.equal(await page.evaluate('location.pathname'), '/index.html');
    assert.deepEqual((await listTargets(host.debugPort)).map((t) => new URL(t.url).protocol), ['http:']);
  });

  test('the window never navigates to a file: URL, the way a dropped file would open', async () => {
    const dropped = path.join(dirs[0], 'dropped.txt');
    writeFileSync(dropped, 'dropped');
    await page.send('Page.navigate', { url: `file://${dropped}` });
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await page.evaluate('location.href'), `${origin}/index.html`);
    assert.equal(await page.evaluate('typeof window.__VELLICOR__'), 'object');
  });
});

describe('the console served from inside the program', () => {
  test('the entry page carries the policy with the hash of every module, in key order', async () => {
    const answer = await request('/?popout=txlog');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-type'], 'text/html');
    assert.equal(answer.headers['access-control-allow-origin'], origin);
    assert.match(answer.body.toString('utf8'), /<div id="root"><\/div>/);

    // The scripts of the console build that the program embeds, as their keys sort
    // ("/assets/audio-..." before "/assets/index-..."), each fetched from the program.
    const assetsDir = path.join(buildDir, 'dist', 'assets');
    const modules = readdirSync(assetsDir).filter((f) => f.endsWith('.js')).sort().map((f) => `/assets/${f}`);
    // The radio audio engine, the console module that imports it on first need, and the P25
    // microphone tap's worklet, which the audio engine loads into its tone context.
    assert.equal(modules.length, 3, `scripts of the console build: ${modules}`);
    assert.match(modules[0], /^\/assets\/audio-[\w-]{8}\.js$/);
    assert.match(modules[1], /^\/assets\/index-[\w-]{8}\.js$/);
    assert.match(modules[2], /^\/assets\/p25MicTapProcessor-[\w-]{8}\.js$/);
    const expected = [];
    for (const key of modules) {
      const served = await request(key);
      assert.equal(served.status, 200, key);
      assert.equal(served.headers['content-type'], 'text/javascript', key);
      assert.equal(served.headers['content-security-policy'], undefined, key);
      expected.push(sha256Source(served.body));
    }

    const policy = directives(answer.headers['content-security-policy']);
    const configured = directives(POLICY);
    assert.deepEqual(policy.get('script-src'), ["'self'", "'unsafe-eval'", "'wasm-unsafe-eval'", ...expected]);
    expected.forEach((h) => assert.equal(h.length, 53));
    for (const [name, sources] of configured) {
      if (name !== 'script-src') assert.deepEqual(policy.get(name), sources, name);
    }
    assert.equal(policy.size, configured.size);
  });

  test('modules and the vocoder come without the policy; HEAD has no body; only GET and HEAD', async () => {
    const wasm = await request('/imbe_vocoder.wasm');
    assert.equal(wasm.status, 200);
    assert.equal(wasm.headers['content-type'], 'application/wasm');
    assert.equal(wasm.headers['content-security-policy'], undefined);
    assert.deepEqual([...wasm.body.subarray(0, 4)], [0, 0x61, 0x73, 0x6d]);

    const head = await request('/', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.ok(head.headers['content-security-policy']);
    assert.equal(head.body.length, 0);

    assert.equal((await request('/', { method: 'POST' })).status, 405);
  });

  test('another Host (a rebinding page on another name) gets nothing', async () => {
    const port = new URL(origin).port;
    for (const hostHeader of [`localhost:${port}`, `rebind.example:${port}`, '127.0.0.1:1']) {
      const answer = await request('/', { hostHeader });
      assert.equal(answer.status, 403, hostHeader);
      assert.doesNotMatch(answer.body.toString('utf8'), /<html|<!doctype/i, hostHeader);
      assert.equal(answer.headers['content-security-policy'], undefined, hostHeader);
    }
  });

  test('a script from another origin is refused by the policy', async () => {
    let asked = 0;
    const foreign = http.createServer((req, res) => {
      asked += 1;
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      res.end('window.__foreignRan = true;');
    });
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    try {
      const src = `http://127.0.0.1:${foreign.address().port}/x.js`;
      const outcome = await page.evaluate(`new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve('refused ' + e.effectiveDirective), { once: true });
        const s = document.createElement('script');
        s.src = ${JSON.stringify(src)};
        s.onload = () => resolve('loaded');
        document.head.appendChild(s);
        setTimeout(() => resolve('timeout'), 5000);
      })`);
      assert.match(outcome, /^refused script-src/);
      assert.equal(await page.evaluate('window.__foreignRan === true'), false);
      assert.equal(asked, 0);
    } finally {
      foreign.close();
    }
  });
});

describe('the audio engine inside the page policy', () => {
  // The policy's script-src has no blob:, so the degradation processor (loaded from an object URL)
  // is refused: the chain runs without its crusher, says so, and a later registration tries again.
  test('the worklet is refused, the chain still plays, and a later registration tries again', async () => {
    const modulePath = readdirSync(path.join(buildDir, 'dist', 'assets')).find((f) => /^audio-[\w-]+\.js$/.test(f));
    const outcome = await page.evaluate(`(async () => {
      const logs = [];
      for (const level of ['log', 'warn']) {
        const original = console[level].bind(console);
        console[level] = (...args) => { logs.push(args.map(String).join(' ')); original(...args); };
      }
      const refusals = () => logs.filter((l) => l.startsWith('[signal] AudioWorklet registration failed:')).length;
      const until = async (test) => {
        for (const end = performance.now() + 10000; !test(); await new Promise((r) => setTimeout(r, 20))) {
          if (performance.now() > end) throw new Error('timed out: ' + test + ' ' + JSON.stringify(logs));
        }
      };
      const { AudioManager } = await import('/assets/${modulePath}');
      const engine = new AudioManager();
      // Refused once on the playback context and once on the tone context.
      await until(() => refusals() === 2);
      const ctx = engine.audioContext;
      const tone = ctx.createOscillator();
      tone.frequency.value = 1000;
      tone.connect(engine.fxInputGain);
      const meter = ctx.createAnalyser();
      engine.fxOutputGain.connect(meter);
      tone.start();
      let peak = 0;
      await until(() => {
        const data = new Float32Array(meter.fftSize);
        meter.getFloatTimeDomainData(data);
        peak = Math.max(peak, ...data.map(Math.abs));
        return peak > 0.01;
      });
      tone.stop();
      engine.registerSignalWorklet(ctx);
      await until(() => refusals() === 3);
      const result = {
        state: ctx.state,
        crusher: engine._rxSignalNodes.crusher,
        registered: logs.filter((l) => l === '[signal] AudioWorklet registered').length,
        peak: peak > 0.01,
      };
      engine.dispose();
      return result;
    })()`);
    assert.deepEqual(outcome, { state: 'running', crusher: null, registered: 0, peak: true });
  });
});

describe('the browser switches reach the one web engine', () => {
  test('dark mode, microphone without a prompt, audio without a gesture', async () => {
    assert.equal(await page.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), true);
    const mic = await page.evaluate(`Promise.race([
      navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => 'granted ' + s.getAudioTracks().length, (e) => 'refused ' + e.name),
      new Promise((r) => setTimeout(() => r('no answer (a prompt?)'), 5000)),
    ])`);
    assert.equal(mic, 'granted 1');
    assert.equal(await page.evaluate('(async () => { const c = new AudioContext(); const s = c.state; await c.close(); return s; })()'), 'running');
  });
});

describe('page calls against the grants', () => {
  const cases = [
    { command: 'plugin:app|version', expect: { ok: true, value: '5.8.0' } },
    { command: 'plugin:app|name', expect: { ok: true, value: TITLE } },
    { command: 'plugin:app|identifier', expect: { ok: true, value: 'app.vellicor.panel' } },
    { command: 'plugin:path|join', args: { paths: ['a', 'b/', 'c'] }, expect: { ok: true, value: 'a/b/c' } },
    { command: 'plugin:window|get_all_windows', expect: { ok: true, value: ['main'] } },
    { command: 'plugin:store|load', args: { path: 'settings.json' }, expect: { ok: false, error: 'Command plugin:store|load not allowed by ACL' } },
    { command: 'plugin:store|set', args: { rid: 1, key: 'k', value: 1 }, expect: { ok: false, error: 'Command plugin:store|set not allowed by ACL' } },
    { command: 'plugin:window|set_title', args: { value: 'x' }, expect: { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' } },
    { command: 'plugin:opener|open_path', args: { path: '/etc' }, expect: { ok: false, error: 'Command plugin:opener|open_path not allowed by ACL' } },
    { command: 'plugin:shell|execute', args: { program: 'sh' }, expect: { ok: false, error: 'Command plugin:shell|execute not allowed by ACL' } },
    { command: 'plugin:opener|open_url', args: { url: 'file:///etc/passwd' }, expect: { ok: false, error: 'Not allowed to open url file:///etc/passwd' } },
    { command: 'plugin:opener|open_url', args: { url: 'ftp://example.org/x' }, expect: { ok: false, error: 'Not allowed to open url ftp://example.org/x' } },
  ];
  for (const { command, args, expect } of cases) {
    test(`${command} ${args ? JSON.stringify(args) : ''}`, async () => {
      assert.deepEqual(await page.invoke(command, args), expect);
    });
  }

  test('a page event reaches the listeners, by emit and by emit_to the window', async () => {
    await page.evaluate(`window.__vpEchoes = [];
      window.__VELLICOR__.event.listen('vp-echo', (e) => window.__vpEchoes.push(e.payload)).then(() => true)`);
    assert.deepEqual(await page.invoke('plugin:event|emit', { event: 'vp-echo', payload: { n: 1 } }), { ok: true, value: null });
    assert.deepEqual(
      await page.invoke('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label: 'main' }, event: 'vp-echo', payload: 'two' }),
      { ok: true, value: null },
    );
    await page.waitFor('window.__vpEchoes.length === 2');
    assert.deepEqual(await page.evaluate('window.__vpEchoes'), [{ n: 1 }, 'two']);
    const noTarget = await page.invoke('plugin:event|emit_to', { event: 'vp-echo' });
    assert.equal(noTarget.ok, false);
    assert.match(noTarget.error, /target/);
  });

  test('the page-side store API exists, and its calls are refused', async () => {
    const outcome = await page.evaluate(
      "window.__VELLICOR__.store.load('settings.json').then(() => 'loaded', (e) => e)",
    );
    assert.equal(outcome, 'Command plugin:store|load not allowed by ACL');
    assert.equal(await page.evaluate("location.pathname"), '/index.html');
  });
});

describe('external links', () => {
  const opened = () => readFileSync(openedLog, 'utf8').split('\n').filter(Boolean);
  async function waitOpened(count) {
    const deadline = Date.now() + 10000;
    while (opened().length < count) {
      if (Date.now() > deadline) throw new Error(`the URL handler got ${JSON.stringify(opened())}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    return opened();
  }

  test('a _blank https link opens in the system handler and the page stays; Alt and middle clicks are left alone', async () => {
    const before = await page.evaluate('location.href');
    await page.evaluate(`(() => {
      const a = document.createElement('a');
      a.id = 'vp-external';
      a.href = 'https://example.org/docs?a=1';
      a.target = '_blank';
      a.textContent = 'docs';
      document.body.appendChild(a);
      // Nothing else may act on these clicks in this test: the web view would open no window anyway.
      const click = (init) => a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...init }));
      window.__vpClicks = [click({ button: 0, altKey: true }), click({ button: 1 })];
      a.click();
      return true;
    })()`);
    assert.deepEqual(await waitOpened(1), ['https://example.org/docs?a=1']);
    assert.equal(await page.evaluate('location.href'), before);
    // The ignored clicks were not cancelled: their default action stays with the web view.
    assert.deepEqual(await page.evaluate('window.__vpClicks'), [true, true]);
  });

  test('open_url with mailto: goes to the system handler', async () => {
    assert.deepEqual(await page.invoke('plugin:opener|open_url', { url: 'mailto:ops@example.org' }), { ok: true, value: null });
    assert.deepEqual((await waitOpened(2)).slice(1), ['mailto:ops@example.org']);
  });

  test('reveal_item_in_dir opens the folder that holds an existing file, and refuses a missing one', async () => {
    const item = path.join(dirs[0], 'revealed.txt');
    writeFileSync(item, 'x');
    assert.deepEqual(await page.invoke('plugin:opener|reveal_item_in_dir', { path: item }), { ok: true, value: null });
    assert.deepEqual((await waitOpened(3)).slice(2), [`file://${dirs[0]}`]);
    assert.deepEqual(await page.invoke('plugin:opener|reveal_item_in_dir', { path: '/no/such/file' }), {
      ok: false, error: 'path does not exist: /no/such/file',
    });
  });
});
