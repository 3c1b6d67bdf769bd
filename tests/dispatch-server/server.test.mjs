// The stand-in dispatch server refuses what a real one refuses and keeps its state in memory.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { io } from 'socket.io-client';
import { startDispatchServer } from './server.mjs';

let server;
before(async () => {
  server = await startDispatchServer({ scenario: 'basic', port: 0 });
});
after(() => server.close());

const post = (path, body, headers = {}) =>
  fetch(server.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });

async function signIn() {
  const res = await post('/radio/dispatch/auth', { nacId: '141', callsign: '2L-319' });
  assert.equal(res.status, 200);
  return res.json();
}

describe('authentication', () => {
  test('a wrong NAC is refused and a right one gets a session', async () => {
    assert.equal((await post('/radio/dispatch/auth', { nacId: '999', callsign: 'x' })).status, 401);
    const session = await signIn();
    assert.equal(session.success, true);
    assert.ok(session.sessionId && session.authToken);
  });

  test('authenticated paths need both the bearer token and the session header', async () => {
    const { sessionId, authToken } = await signIn();
    const cases = [
      [{}, 401],
      [{ Authorization: `Bearer ${authToken}` }, 401],
      [{ 'X-Session-ID': sessionId }, 401],
      [{ Authorization: 'Bearer wrong', 'X-Session-ID': sessionId }, 401],
      [{ Authorization: `Bearer ${authToken}`, 'X-Session-ID': sessionId }, 200],
    ];
    for (const [headers, status] of cases) {
      for (const path of ['/radio/dispatch/status', '/radio/dispatch/config', '/api/status']) {
        assert.equal((await fetch(server.url + path, { headers })).status, status, `${path} ${JSON.stringify(Object.keys(headers))}`);
      }
    }
  });

  test('re-authentication keeps the token and issues a new session id', async () => {
    const { sessionId, authToken } = await signIn();
    const res = await post('/radio/dispatch/reauth', { callsign: '2L-319' }, { Authorization: `Bearer ${authToken}` });
    const answer = await res.json();
    assert.equal(answer.success, true);
    assert.notEqual(answer.sessionId, sessionId);
    assert.equal((await post('/radio/dispatch/reauth', { callsign: 'x' }, { Authorization: 'Bearer nope' })).status, 401);
  });

  test('the realtime link refuses a handshake without a valid session', async () => {
    const { sessionId, authToken } = await signIn();
    const attempt = (auth) =>
      new Promise((resolve) => {
        const socket = io(server.url, { auth, reconnection: false, forceNew: true, timeout: 3000 });
        socket.on('connect', () => (socket.close(), resolve('connected')));
        socket.on('connect_error', (err) => (socket.close(), resolve(err.message)));
      });
    assert.equal(await attempt({ authToken: 'bad', sessionId, serverId: -1500 }), 'unauthorized');
    assert.equal(await attempt({ authToken, sessionId, serverId: -1500 }), 'connected');
  });
});

describe('control interface', () => {
  test('a planned failure answers once with the given status and raw body', async () => {
    const { sessionId, authToken } = await signIn();
    const headers = { Authorization: `Bearer ${authToken}`, 'X-Session-ID': sessionId };
    await post('/__control/fail', { path: 'GET /radio/dispatch/status', status: 502, raw: 'not json', times: 1 });
    const failed = await fetch(server.url + '/radio/dispatch/status', { headers });
    assert.equal(failed.status, 502);
    assert.equal(await failed.text(), 'not json');
    assert.equal((await fetch(server.url + '/radio/dispatch/status', { headers })).status, 200);
  });

  test('an outage drops links and cuts every connection for its time; sessions outlive it', async () => {
    const { sessionId, authToken } = await signIn();
    const headers = { Authorization: `Bearer ${authToken}`, 'X-Session-ID': sessionId };
    const socket = io(server.url, { auth: { authToken, sessionId, serverId: -1500 }, reconnection: false, forceNew: true });
    await new Promise((resolve) => socket.on('connect', resolve));
    const dropped = new Promise((resolve) => socket.on('disconnect', resolve));
    assert.equal((await post('/__control/outage', { forMs: 500 })).status, 200);
    await dropped;
    socket.close();
    await assert.rejects(fetch(server.url + '/api/status', { headers }));
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.equal((await fetch(server.url + '/api/status', { headers })).status, 200);
  });

  test('malformed control requests get a clear error', async () => {
    const res = await post('/__control/fail', { path: 5 });
    assert.equal(res.status, 400);
    assert.match((await res.json()).error, /path/);
    const notJson = await fetch(server.url + '/__control/fail', { method: 'POST', body: '{oops' });
    assert.equal(notJson.status, 400);
  });
});

describe('patches', () => {
  test('create and remove keep the patch list and refuse unknown ids', async () => {
    const { sessionId, authToken } = await signIn();
    const headers = { Authorization: `Bearer ${authToken}`, 'X-Session-ID': sessionId };
    const created = await (await post('/api/patch/create', { label: 'Ops', frequencies: [154.755, 155.1] }, headers)).json();
    assert.equal(server.state.activePatches.length, 1);
    assert.equal((await post('/api/patch/remove', { id: 'nope' }, headers)).status, 404);
    assert.equal((await post('/api/patch/remove', { id: created.patch.id }, headers)).status, 200);
    assert.equal(server.state.activePatches.length, 0);
  });
});
