// Page calls as the host answers them: a reply reaches only the document that
// made the call, and numbers and payloads from the page are checked before use.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import http from 'node:http';
import { closeMainWindowAndWait, launchHost, programPath, startXvfb, tempFolders } from './lib/host-harness.mjs';

let xvfb;
let server;
let serverUrl;
const held = [];  // answers of the update manifest, sent when the test says
const dataHomes = tempFolders('vp-calls-');

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
  server = http.createServer((req, res) => {
    if (req.url === '/radio/dispatch/update.json') {
      held.push(() => { res.writeHead(204); res.end(); });
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title><p>a sign-in page of another site</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  serverUrl = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  held.splice(0).forEach((release) => release());
  await new Promise((r) => server?.close(r));
  await xvfb?.stop();
  dataHomes.removeAll();
});

const launch = () => launchHost({ display: xvfb.display, dataHome: dataHomes.make() });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the console's update check against the server, which holds the answer.
async function startHeldUpdateCheck(page) {
  await page.waitFor('typeof window.__VELLICOR__ === "object"');
  await page.evaluate(
    `window.__VELLICOR__.core.invoke('check_for_update', { endpoint: ${JSON.stringify(serverUrl)} }); true`);
  const deadline = Date.now() + 10000;
  while (held.length < 1 && Date.now() < deadline) await sleep(50);
  assert.equal(held.length, 1, 'the update check asked the server');
}

// Records every message the host sends to the current document, as a page of
// another site could, underneath the bridge.
const RECORD_CHANNEL = `
  window.__seen = [];
  const transport = qt.webChannelTransport;
  const deliver = transport.onmessage;
  transport.onmessage = (message) => {
    window.__seen.push(typeof message.data === 'string' ? message.data : JSON.stringify(message.data));
    deliver.call(transport, message);
  };
  true`;

describe('replies and documents', () => {
  test('a slow command answered after a navigation to another origin reaches nobody', async () => {
    const app = await launch();
    try {
      await startHeldUpdateCheck(app.page);

      await app.page.send('Page.navigate', { url: `${serverUrl}/signin` });
      await app.page.waitFor(`location.origin === ${JSON.stringify(serverUrl)} && document.readyState === 'complete'`);
      await app.page.waitFor('typeof qt === "object" && typeof qt.webChannelTransport.onmessage === "function"');
      await app.page.evaluate(RECORD_CHANNEL);
      held.shift()();  // the console's update check now finds no update and answers

      // A call of this page is answered to it (refused), after the update check's answer would have come.
      await sleep(500);
      const own = await app.page.evaluate(
        "window.__VELLICOR__.core.invoke('get_settings').then(() => 'answered', (e) => e)");
      assert.equal(own, 'Command get_settings not allowed by ACL');
      const seen = await app.page.evaluate('window.__seen');
      assert.ok(seen.some((m) => m.includes('not allowed by ACL')), 'the recorder sees the answers of this page');
      assert.equal(seen.filter((m) => m.includes('updated')).length, 0, `the console's answer leaked: ${seen}`);
    } finally {
      held.splice(0).forEach((release) => release());
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });

  test('a reload of the console does not receive the answers of the copy before it', async () => {
    const app = await launch();
    try {
      await startHeldUpdateCheck(app.page);
      await app.page.evaluate('window.__oldCopy = true');
      await app.page.send('Page.reload');
      await app.page.waitFor('!window.__oldCopy && window.__VELLICOR__ && document.readyState === "complete"');
      await app.page.evaluate(RECORD_CHANNEL);
      held.shift()();
      await sleep(500);
      assert.equal((await app.page.invoke('get_settings')).ok, true, 'the new copy is answered');
      const seen = await app.page.evaluate('window.__seen');
      assert.equal(seen.filter((m) => m.includes('updated')).length, 0, `the old copy's answer reached the new one: ${seen}`);
    } finally {
      held.splice(0).forEach((release) => release());
      await closeMainWindowAndWait(xvfb.display, app);
    }
  });
});

describe('numbers and payloads from the page', () => {
  let app;
  before(async () => { app = await launch(); });
  after(async () => { if (app) await closeMainWindowAndWait(xvfb.display, app); });

  test('a coordinate outside the int range is refused with the invalid-argument text', async () => {
    const command = 'plugin:window|monitor_from_point';
    const range = 'expected a number from -2147483648 to 2147483647';
    const cases = [
      { args: { x: 1e300, y: 0 }, error: `invalid args \`x\` for command \`${command}\`: invalid value: floating point \`1e+300\`, ${range}` },
      { args: { x: 0, y: -3000000000 }, error: `invalid args \`y\` for command \`${command}\`: invalid value: integer \`-3000000000\`, ${range}` },
      { args: { x: 0 }, error: `invalid args \`y\` for command \`${command}\`: command ${command} missing required key y` },
    ];
    for (const c of cases) {
      assert.deepEqual(await app.page.invoke(command, c.args), { ok: false, error: c.error }, JSON.stringify(c.args));
    }
    const inside = await app.page.invoke(command, { x: 10.5, y: 10 });
    assert.equal(inside.ok, true, JSON.stringify(inside));
    assert.equal(typeof inside.value.name, 'string', 'the screen under the point');
  });

  test('an emitted payload nested past the bound is refused; one within it reaches the listeners', async () => {
    // The arguments travel as text: a page can send any depth without going through JSON.stringify.
    await app.page.evaluate(`
      window.__raw = new Promise((resolve) => new QWebChannel(qt.webChannelTransport, (channel) => {
        const host = channel.objects.vellicorHost;
        const answers = new Map();
        host.answered.connect((name, id, ok, text) => answers.get(id)?.(ok ? 'ok ' + text : JSON.parse(text)));
        host.hostEvent.connect((name, text) => name === 'vp-probe' && window.__probe.push(text.length));
        host.documentReady('raw-probe');
        let next = 1;
        resolve((command, argsText) => new Promise((done) => {
          const id = next++;
          answers.set(id, done);
          host.invoke('raw-probe', id, command, argsText);
        }));
      }));
      window.__probe = [];
      true`);
    const call = (command, argsText) => app.page.evaluate(
      `window.__raw.then((call) => call(${JSON.stringify(command)}, ${JSON.stringify(argsText)}))`);
    assert.match(await call('plugin:event|listen', '{"event":"vp-probe"}'), /^ok \d+$/);
    const nested = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;
    const emit = (depth) => call('plugin:event|emit', `{"event":"vp-probe","payload":${nested(depth)}}`);
    assert.equal(await emit(50000),
      'invalid args `payload` for command `plugin:event|emit`: nested deeper than 256 levels');
    assert.equal(await emit(256), 'ok null');
    await app.page.waitFor('window.__probe.length === 1');
    assert.deepEqual(await app.page.evaluate('window.__probe'), [512], 'the payload as it was sent');
    assert.match(await call('get_settings', '{}'), /^ok \{"endpoint"/, 'the program runs');
  });
});
