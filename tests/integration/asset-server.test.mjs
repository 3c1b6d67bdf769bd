// The console's local server as any local process can reach it: many idle
// connections, endless request heads and bodies, raw request lines, HEAD.
// The program runs with the common soft limit of 1,024 open descriptors.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import net from 'node:net';
import {
  closeMainWindowAndWait, launchHost, openDescriptors, programPath, removeDir, residentBytes, startXvfb, tempDir,
} from './lib/host-harness.mjs';

const MiB = 1024 * 1024;

let xvfb;
let app;
let dataHome;
let port;

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
  dataHome = tempDir('vp-assets-');
  app = await launchHost({ display: xvfb.display, dataHome, openFiles: 1024 });
  port = Number(new URL(await app.page.waitFor('location.protocol === "http:" && location.origin')).port);
});

after(async () => {
  if (app) await closeMainWindowAndWait(xvfb.display, app);
  await xvfb?.stop();
  if (dataHome) removeDir(dataHome);
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Sends `bytes` on a new connection and collects the answer until the server closes.
function exchange(bytes, { waitMs = 3000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ data: Buffer.concat(chunks), closed: false });
    }, waitMs);
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve({ data: Buffer.concat(chunks), closed: true });
    });
    socket.on('connect', () => socket.write(bytes));
    socket.once('error', (e) => chunks.length === 0 && e.code === 'ECONNREFUSED' && reject(e));
  });
}

// The answers in `data`, each with its status, headers and body, by Content-Length.
function parseAnswers(data) {
  const answers = [];
  let rest = data;
  while (rest.length > 0) {
    const end = rest.indexOf('\r\n\r\n');
    if (end < 0) throw new Error(`an incomplete answer: ${rest.toString('latin1').slice(0, 200)}`);
    const [statusLine, ...fields] = rest.subarray(0, end).toString('latin1').split('\r\n');
    const headers = Object.fromEntries(fields.map((f) => {
      const colon = f.indexOf(':');
      return [f.slice(0, colon).toLowerCase(), f.slice(colon + 1).trim()];
    }));
    const length = Number(headers['content-length'] ?? 0);
    const bodyStart = end + 4;
    answers.push({ status: Number(statusLine.split(' ')[1]), headers, body: rest.subarray(bodyStart, bodyStart + length) });
    rest = rest.subarray(bodyStart + length);
  }
  return answers;
}

const host = () => `127.0.0.1:${port}`;

describe('raw requests', () => {
  test('each request line and head gets exactly one answer of its own', async () => {
    const cases = [
      { name: 'origin-form', request: `GET /index.html HTTP/1.1\r\nHost: ${host()}\r\nConnection: close\r\n\r\n`, status: 200 },
      { name: 'absolute-form naming this server, whatever the Host',
        request: () => `GET http://${host()}/index.html HTTP/1.1\r\nHost: rebind.example\r\nConnection: close\r\n\r\n`, status: 200 },
      { name: 'absolute-form naming another server',
        request: () => `GET http://rebind.example/index.html HTTP/1.1\r\nHost: ${host()}\r\nConnection: close\r\n\r\n`, status: 403 },
      { name: 'a foreign Host', request: () => `GET / HTTP/1.1\r\nHost: localhost:${port}\r\nConnection: close\r\n\r\n`, status: 403 },
      { name: 'an Upgrade request', status: 200,
        request: () => `GET /index.html HTTP/1.1\r\nHost: ${host()}\r\nConnection: Upgrade, close\r\nUpgrade: websocket\r\n` +
          'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n' },
      { name: 'a chunked body', status: 411,
        request: () => `POST / HTTP/1.1\r\nHost: ${host()}\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n` },
      { name: 'no Host', request: 'GET / HTTP/1.1\r\n\r\n', status: 400 },
    ];
    for (const c of cases) {
      const { data, closed } = await exchange(typeof c.request === 'function' ? c.request() : c.request);
      assert.ok(closed, `${c.name}: the server closes after its answer`);
      const answers = parseAnswers(data);
      assert.equal(answers.length, 1, `${c.name}: ${data.toString('latin1').slice(0, 300)}`);
      assert.equal(answers[0].status, c.status, c.name);
    }
  });

  test('HEAD answers carry the length the GET sends, and no body', async () => {
    const paths = ['/', '/index.html?popout=txlog', '/imbe_vocoder.wasm',
      ...(await app.page.evaluate("[...document.querySelectorAll('script[src], link[href]')].map((e) => new URL(e.src || e.href).pathname)"))];
    for (const path of paths) {
      const get = parseAnswers((await exchange(`GET ${path} HTTP/1.1\r\nHost: ${host()}\r\nConnection: close\r\n\r\n`)).data);
      const head = (await exchange(`HEAD ${path} HTTP/1.1\r\nHost: ${host()}\r\nConnection: close\r\n\r\n`)).data;
      const headEnd = head.indexOf('\r\n\r\n');
      assert.equal(head.length, headEnd + 4, `${path}: no body after the head`);
      const [headAnswer] = parseAnswers(head.subarray(0, headEnd + 4));
      assert.equal(get[0].status, 200, path);
      assert.ok(get[0].body.length > 0, path);
      assert.equal(Number(headAnswer.headers['content-length']), get[0].body.length, path);
      assert.equal(headAnswer.headers['content-type'], get[0].headers['content-type'], path);
    }
  });

  test('requests on one kept-alive connection are answered in order', async () => {
    const one = (path) => `GET ${path} HTTP/1.1\r\nHost: ${host()}\r\n\r\n`;
    const { data } = await exchange(one('/index.html') + one('/imbe_vocoder.wasm') +
      `HEAD / HTTP/1.1\r\nHost: ${host()}\r\nConnection: close\r\n\r\n`);
    const answers = parseAnswers(data);
    assert.deepEqual(answers.map((a) => [a.status, a.headers['content-type']]),
      [[200, 'text/html'], [200, 'application/wasm'], [200, 'text/html']]);
  });
});

describe('hostile local peers', () => {
  test('2,000 idle connections: descriptors stay bounded, the console answers, idle ones are closed', async () => {
    const pid = app.host.proc.pid;
    const baseline = openDescriptors(pid);
    const sockets = [];
    let closedByServer = 0;
    await Promise.all(Array.from({ length: 2000 }, () => new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      sockets.push(socket);
      socket.on('error', () => {});
      socket.on('close', () => { closedByServer += 1; resolve(); });
      socket.on('connect', resolve);
    })));
    try {
      // A few more than the cap: the ones still being closed.
      assert.ok(openDescriptors(pid) < baseline + 64,
        `descriptors: ${openDescriptors(pid)} with ${baseline} before`);
      assert.equal((await app.page.invoke('get_settings')).ok, true, 'the console still answers');
      const fresh = await app.page.evaluate("fetch('/index.html', { cache: 'no-store' }).then((r) => r.status)");
      assert.equal(fresh, 200, 'the server still serves');
      // Idle connections run out of time after a few seconds.
      const deadline = Date.now() + 15000;
      while (closedByServer < sockets.length && Date.now() < deadline) await sleep(200);
      assert.equal(closedByServer, sockets.length, 'every idle connection was closed by the server');
      assert.ok(openDescriptors(pid) < baseline + 16);
    } finally {
      sockets.forEach((s) => s.destroy());
    }
  });

  test('an endless head or body on one connection is refused and leaves the memory flat', async () => {
    const pid = app.host.proc.pid;
    const cases = [
      { name: 'endless header line', start: () => `GET / HTTP/1.1\r\nHost: ${host()}\r\nX-Filler: `, status: 431 },
      { name: 'endless URL', start: () => 'GET /', status: 431 },
      { name: 'endless run of header lines', start: () => `GET / HTTP/1.1\r\nHost: ${host()}\r\n`, filler: 'X-A: 1\r\n', status: 431 },
      { name: 'endless body', start: () => `GET / HTTP/1.1\r\nHost: ${host()}\r\nContent-Length: 999999999999\r\n\r\n`, status: 413 },
    ];
    for (const c of cases) {
      const before = residentBytes(pid);
      const { answer, sent } = await new Promise((resolve) => {
        const socket = net.connect(port, '127.0.0.1');
        const piece = Buffer.from((c.filler ?? 'a').repeat(Math.ceil(64 * 1024 / (c.filler ?? 'a').length)));
        const chunks = [];
        let sent = 0;
        const finish = () => resolve({ answer: Buffer.concat(chunks), sent });
        socket.on('data', (d) => chunks.push(d));
        socket.on('error', finish);
        socket.on('close', finish);
        socket.on('connect', () => {
          socket.write(c.start());
          // Up to 64 MiB, as fast as the server takes it, until it hangs up.
          const pump = () => {
            while (sent < 64 * MiB && !socket.destroyed) {
              sent += piece.length;
              if (!socket.write(piece)) return socket.once('drain', pump);
            }
            socket.end();
          };
          pump();
        });
      });
      const grown = residentBytes(pid) - before;
      assert.ok(grown < 24 * MiB, `${c.name}: the program grew by ${(grown / MiB).toFixed(1)} MiB after ${sent} bytes`);
      if (answer.length > 0) assert.match(answer.toString('latin1'), new RegExp(`^HTTP/1.1 ${c.status} `), c.name);
      assert.equal(app.host.exitCode, undefined, `${c.name}: the program runs`);
    }
    assert.equal((await app.page.invoke('get_settings')).ok, true);
  });

  test('a peer that trickles its request is closed after a few seconds', async () => {
    const started = Date.now();
    const closed = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      const timer = setInterval(() => socket.write('X'), 200);
      socket.on('error', () => {});
      socket.on('connect', () => socket.write(`GET / HTTP/1.1\r\nHost: ${host()}\r\nX-Slow: `));
      socket.on('close', () => { clearInterval(timer); resolve(true); });
      setTimeout(() => { clearInterval(timer); socket.destroy(); resolve(false); }, 15000);
    });
    assert.ok(closed, `still open after ${Date.now() - started} ms`);
  });
});
