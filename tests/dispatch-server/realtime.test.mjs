// The stand-in server's realtime side: who may connect, what the console's events change,
// and the control operations the end-to-end tests lean on.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { io } from 'socket.io-client';
import { startDispatchServer } from './server.mjs';

let server;
const open = [];
before(async () => {
  server = await startDispatchServer({ scenario: 'basic', port: 0 });
});
afterEach(async () => {
  for (const socket of open.splice(0)) socket.close();
  await control('reset');
});
after(() => server.close());

async function control(name, body = {}) {
  const res = await fetch(`${server.url}/__control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

async function session() {
  const res = await fetch(server.url + '/radio/dispatch/auth', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ nacId: '141', callsign: 'T' }) });
  return res.json();
}

/** Opens a link like the console does and resolves with it once connected, or with the error text. */
function link(auth, waitMs = 3000) {
  return new Promise((resolve) => {
    const socket = io(server.url, { auth, reconnection: false, forceNew: true, timeout: 3000 });
    open.push(socket);
    socket.on('connect', () => resolve(socket));
    socket.on('connect_error', (err) => resolve(err.message));
    setTimeout(() => resolve('no answer'), waitMs);
  });
}

function next(socket, event) {
  return new Promise((resolve) => socket.once(event, resolve));
}

describe('handshake', () => {
  test('needs a live session and a negative integer server id', async () => {
    const { sessionId, authToken } = await session();
    const cases = [
      [{ authToken, sessionId, serverId: -1500 }, 'connected'],
      [{ authToken: 'wrong', sessionId, serverId: -1500 }, 'unauthorized'],
      [{ authToken, sessionId: 'unknown', serverId: -1500 }, 'unauthorized'],
      [{ authToken, sessionId, serverId: 1500 }, 'serverId must be a negative integer'],
      [{ authToken, sessionId, serverId: -1500.5 }, 'serverId must be a negative integer'],
      [{ authToken, sessionId, serverId: '-1500' }, 'serverId must be a negative integer'],
      [{ authToken, sessionId }, 'serverId must be a negative integer'],
    ];
    for (const [auth, outcome] of cases) {
      const result = await link(auth);
      assert.equal(typeof result === 'string' ? result : 'connected', outcome, JSON.stringify(auth));
    }
  });

  test('refused and hung handshakes, by count, are recorded with their outcome', async () => {
    const { sessionId, authToken } = await session();
    const auth = { authToken, sessionId, serverId: -1600 };
    await control('refuse-links', { count: 1 });
    assert.equal(await link(auth), 'refused for a while');
    await control('hang-links', { count: 1 });
    assert.equal(await link(auth, 300), 'no answer');
    assert.notEqual(typeof (await link(auth)), 'string');
    const outcomes = (await (await fetch(server.url + '/__control/handshakes')).json()).map((h) => h.outcome);
    assert.deepEqual(outcomes.slice(-3), ['refused', 'hung', 'accepted']);
  });
});

describe('a connected console', () => {
  async function console_(serverId = -1700) {
    const { sessionId, authToken } = await session();
    return link({ authToken, sessionId, serverId });
  }

  test('is the speaker of its speaker channel and a listener of its scanned ones', async () => {
    const socket = await console_();
    socket.emit('updateUserInfo', { name: 'Desk', callsign: 'Desk', nacId: '141', serverId: -1700 });
    socket.emit('setSpeakerChannel', '155.1000');
    const joined = await next(socket, 'channelState');
    assert.deepEqual([joined.frequency, joined.speakers, joined.userData['-1700'].name], ['155.1', [-1700], 'Desk']);
    socket.emit('addListeningChannel', '453.5');
    assert.deepEqual((await next(socket, 'channelState')).listeners, [-1700]);
    socket.emit('setSpeakerChannel', null);
    assert.deepEqual((await next(socket, 'channelState')).speakers, []);
    assert.deepEqual(server.state.channels['453.5'].listeners, [-1700]);
  });

  test('talking state and voice reach the other consoles with the sender id', async () => {
    const a = await console_(-1801);
    const b = await console_(-1802);
    a.emit('setSpeakerChannel', '154.755');
    await next(a, 'channelState');
    a.emit('setTalking', true);
    assert.deepEqual(await next(b, 'talkingState'), { serverId: -1801, frequency: '154.755', state: true });
    a.emit('setTalking', { state: false, frequency: '453.5' });
    assert.deepEqual(await next(b, 'talkingState'), { serverId: -1801, frequency: '453.5', state: false });
    a.emit('voice', { data: 'AAAA', encoding: 'opus', frequency: '154.755' });
    assert.deepEqual(await next(b, 'voice'), { data: 'AAAA', encoding: 'opus', frequency: '154.755', serverId: -1801 });
  });

  test('heartbeats are answered unless the server is told to stay silent; server pings reach it', async () => {
    const socket = await console_();
    socket.emit('heartbeat', 1);
    assert.ok((await next(socket, 'heartbeat_response')).time > 0);
    await control('heartbeat', { answer: false });
    let answered = false;
    socket.once('heartbeat_response', () => (answered = true));
    socket.emit('heartbeat', 2);
    const pinged = next(socket, 'ping');
    await control('ping');
    await pinged;
    assert.equal(answered, false);
  });

  test('players join, move and leave with speaker and listener events', async () => {
    const socket = await console_();
    const seen = [];
    for (const event of ['speakerJoined', 'speakerLeft', 'listenerJoined', 'listenerLeft']) socket.on(event, (p) => seen.push([event, p.frequency, p.serverId]));
    await control('player-join', { serverId: 40, frequency: 154.755, name: 'Unit 40' });
    await control('player-move', { serverId: 40, from: 154.755, to: '155.1' });
    await control('player-leave', { serverId: 40, frequency: '155.1' });
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(seen, [
      ['speakerJoined', '154.755', 40],
      ['listenerJoined', '154.755', undefined],
      ['speakerLeft', '154.755', 40],
      ['listenerLeft', '154.755', undefined],
      ['speakerJoined', '155.1', 40],
      ['listenerJoined', '155.1', undefined],
      ['speakerLeft', '155.1', 40],
      ['listenerLeft', '155.1', undefined],
    ]);
    assert.equal((await control('player-join', { serverId: 'x', frequency: 1 })).status, 400);
  });

  test('dropping every link disconnects the console and clears its membership', async () => {
    const socket = await console_();
    socket.emit('setSpeakerChannel', '154.755');
    await next(socket, 'channelState');
    const gone = next(socket, 'disconnect');
    await control('drop');
    assert.equal(await gone, 'io server disconnect');
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(server.state.channels['154.755'].speakers.includes(-1700), false);
  });
});
