import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { joinChannel } from './actions/channels';
import { expireSessionCookies, writeSessionCookies } from './cookies';
import {
  applyEndpoint,
  connectSocket,
  disconnectSocket,
  fetchStatus,
  incomingEventNames,
  logout,
  restoreSession,
  scheduleReconnect,
  sweepBackgroundSounds,
} from './lifecycle';
import { core, dispatcherServerId, dispatchState, setDispatchState } from './state';
import { installFakePorts, type FakeLink, type FakePorts } from './testing/fakePorts';
import { installFakeServer, type FakeAnswer } from './testing/testServer';

const config = {
  zones: {
    county: {
      name: 'County',
      nacIds: ['141'],
      Channels: { a: { frequency: 154.755, name: 'Dispatch 1' }, b: { frequency: 155.1, name: 'Tac 2' } },
    },
  },
};
const status = { users: {}, channels: {}, panicStatus: {}, activeAlerts: {}, activePatches: [] };

let fake: FakePorts;
let server: ReturnType<typeof installFakeServer>;

function later(ms: number, reply: FakeAnswer): FakeAnswer {
  return (init) => new Promise((resolve) => setTimeout(() => resolve(typeof reply === 'function' ? reply(init) : reply), ms));
}

function signedIn() {
  setDispatchState({ authenticated: true, sessionId: 's1', authToken: 't1', callsign: '2L-319', nacId: '141' });
}

function routes(): string[] {
  return server.requests.map((r) => r.route);
}

async function connected(): Promise<FakeLink> {
  connectSocket();
  const link = fake.link();
  link.accept();
  await vi.advanceTimersByTimeAsync(0);
  return link;
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakePorts();
  localStorage.clear();
  expireSessionCookies();
  server = installFakeServer({
    'GET /radio/dispatch/config': { json: config },
    'GET /radio/dispatch/status': { json: status },
    'GET /radio/dispatch/tones': { json: { alert_a: {}, PTT: {} } },
    'GET /api/status': { json: {} },
  });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  signedIn();
});

afterEach(() => {
  disconnectSocket();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('opening a link', () => {
  test('uses the base URL and exactly the handshake and client options', () => {
    window.history.replaceState(null, '', '/?server=' + encodeURIComponent('http://10.1.2.3:30120/radio'));
    try {
      connectSocket();
    } finally {
      window.history.replaceState(null, '', '/');
    }
    expect(fake.link().url).toBe('http://10.1.2.3:30120/radio');
    expect(fake.link().options).toEqual({
      auth: { authToken: 't1', serverId: dispatcherServerId, sessionId: 's1' },
      reconnection: false,
      timeout: 5000,
      forceNew: true,
    });
  });

  test('every incoming event of the catalogue has a handler', () => {
    expect([...incomingEventNames].sort()).toEqual(
      [
        'ping',
        'heartbeat_response',
        'channelState',
        'listenerJoined',
        'listenerLeft',
        'speakerJoined',
        'speakerLeft',
        'playerInfoUpdate',
        'talkingState',
        'voice',
        'updateSirenList',
        'updateHeliList',
        'gunshotDuringTransmission',
        'configUpdate',
        'dispatchNotification',
        'serverTone',
        'patchCreated',
        'patchRemoved',
      ].sort(),
    );
  });
});

describe('the connect sequence', () => {
  test('an event sent while connecting reaches the server before setDispatchSession', async () => {
    connectSocket();
    joinChannel('155.1');
    fake.link().accept();
    expect(fake.link().sentNames().slice(0, 4)).toEqual(['setSpeakerChannel', 'updateUserInfo', 'setDispatchSession', 'updateUserInfo']);
    expect(fake.link().delivered[2]).toEqual(['setDispatchSession', 's1']);
    expect(fake.link().delivered[3]).toEqual(['updateUserInfo', { name: '2L-319', callsign: '2L-319', nacId: '141', serverId: dispatcherServerId }]);
  });

  test.each([
    ['nothing remembered', '', [], config, ['setDispatchSession', 'updateUserInfo', 'setSpeakerChannel', 'updateUserInfo'], '154.755'],
    ['a remembered speaker and listening channel', '155.1', ['460'], config, ['setDispatchSession', 'updateUserInfo', 'setSpeakerChannel', 'addListeningChannel'], '155.1'],
    ['no zones', '', [], { zones: {} }, ['setDispatchSession', 'updateUserInfo'], ''],
  ])('%s: events in order, the first channel joined only when nothing was remembered', async (_, speaker, listening, answer, events, current) => {
    core.rememberedSpeakerChannel = speaker;
    for (const key of listening) core.rememberedListeningChannels.add(key);
    server.routes['GET /radio/dispatch/config'] = { json: answer };
    server.routes['GET /radio/dispatch/status'] = later(300, { json: status });
    const link = await connected();
    expect(dispatchState).toMatchObject({ connected: true, hasConnected: true, healthStatus: 'connected' });
    await vi.advanceTimersByTimeAsync(1500);
    expect(link.sentNames()).toEqual(events);
    expect(link.delivered.filter(([name]) => name === 'setSpeakerChannel').map(([, key]) => key)).toEqual(current ? [current] : []);
    expect(dispatchState.currentChannel).toBe(current);
    expect(routes().slice(0, 3).sort()).toEqual(['GET /radio/dispatch/config', 'GET /radio/dispatch/status', 'GET /radio/dispatch/tones']);
    expect(dispatchState.tones).toEqual([{ id: 'ALERT_A', name: 'ALERT A' }]);
    const [loading, ready] = fake.toasts;
    expect(loading).toMatchObject({ action: 'show', id: 'dispatch-loading', title: 'Loading dispatch data...', type: 'info', duration: 10000 });
    // The status answers after 300 ms; the toast turns 1000 ms after that.
    expect(ready).toMatchObject({ action: 'update', id: 'dispatch-loading', title: 'Dispatch panel ready!', type: 'success', duration: 3000 });
    expect(ready.at - loading.at).toBe(1300);
  });

  test('the ready toast also follows a status fetch that failed', async () => {
    delete server.routes['GET /radio/dispatch/status'];
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await connected();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.toastTitles()).toEqual(['Loading dispatch data...', 'Dispatch panel ready!']);
  });

  test('the status is polled every 2 s while connected and no longer after a drop', async () => {
    const link = await connected();
    const polls = () => routes().filter((r) => r === 'GET /radio/dispatch/status').length;
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(6000);
    expect(polls()).toBe(4);
    link.drop();
    expect(core.statusPollTimer).toBeUndefined();
    const atDrop = polls();
    // Past the ticks the poll would have had at 8, 10 and 12 s.
    await vi.advanceTimersByTimeAsync(7000);
    expect(polls()).toBe(atDrop);
  });
});

describe('heartbeat and staleness', () => {
  test('a heartbeat with the time goes out every 5 s while the link is connected', async () => {
    const link = await connected();
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(10000);
    expect(link.delivered.filter(([name]) => name === 'heartbeat')).toEqual([
      ['heartbeat', start + 5000],
      ['heartbeat', start + 10000],
    ]);
  });

  test.each([
    ['no contact at all', [], ['connected', 'stale', 'stale']],
    ['a ping at 6 s', [[6000, 'ping']], ['connected', 'connected', 'stale']],
    ['a channelState at 6 s', [[6000, 'channelState']], ['connected', 'connected', 'stale']],
    ['a heartbeat answer after going stale', [[16000, 'heartbeat_response']], ['connected', 'stale', 'connected']],
  ] as Array<[string, Array<[number, string]>, string[]]>)('%s: status at 10, 15 and 20 s', async (_, contacts, expected) => {
    server.routes['GET /radio/dispatch/status'] = { status: 503 }; // a refused status is no sign of life
    const link = await connected();
    const start = Date.now();
    const seen: string[] = [];
    for (const at of [10000, 15000, 20000]) {
      for (const [when, event] of contacts) {
        if (when <= at && when > Date.now() - start) {
          await vi.advanceTimersByTimeAsync(when - (Date.now() - start));
          link.emit(event, event === 'channelState' ? { frequency: '999', speakers: [] } : {});
        }
      }
      await vi.advanceTimersByTimeAsync(at - (Date.now() - start));
      seen.push(dispatchState.healthStatus);
    }
    expect(seen).toEqual(expected);
  });

  test('a ping is answered at once, also while stale, and does not end staleness', async () => {
    server.routes['GET /radio/dispatch/status'] = { status: 503 };
    const link = await connected();
    await vi.advanceTimersByTimeAsync(15000);
    expect(dispatchState.healthStatus).toBe('stale');
    link.emit('ping');
    expect(link.sentNames().at(-1)).toBe('pong');
    expect(dispatchState.healthStatus).toBe('stale');
  });

  test('a link that is still connecting gets no heartbeat, but the stale check runs', async () => {
    server.routes['GET /radio/dispatch/status'] = { status: 503 };
    await connected();
    connectSocket(); // replaced; the new link never connects
    await vi.advanceTimersByTimeAsync(15000);
    expect(fake.link().delivered).toEqual([]);
    expect(dispatchState.healthStatus).toBe('stale');
  });
});

describe('closing and replacing links', () => {
  test('connect_error on the first link of a page keeps the status and plans a reconnect', async () => {
    connectSocket();
    fake.link().refuse();
    expect(dispatchState).toMatchObject({ connected: false, hasConnected: false, healthStatus: 'disconnected' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(routes()).toEqual(['GET /api/status']);
    expect(fake.links).toHaveLength(2);
  });

  test('replacing a link runs no disconnect handling and plans no reconnect', async () => {
    const first = await connected();
    fake.createEngine();
    connectSocket();
    expect([first.closed, first.handlerCount()]).toEqual([true, 0]);
    expect(dispatchState.healthStatus).toBe('connected');
    expect(fake.audio.engine!.stopAllBackgroundSounds).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(10000);
    expect(fake.links).toHaveLength(2);
    expect(routes()).not.toContain('GET /api/status');
  });

  test('a drop stops the poll and background sounds, remembers the channel and reconnects', async () => {
    const link = await connected();
    await vi.advanceTimersByTimeAsync(0);
    expect(dispatchState.currentChannel).toBe('154.755');
    fake.createEngine();
    core.rememberedSpeakerChannel = '';
    link.drop();
    expect(dispatchState).toMatchObject({ connected: false, healthStatus: 'disconnected' });
    expect(fake.audio.engine!.stopAllBackgroundSounds).toHaveBeenCalledTimes(1);
    expect(core.rememberedSpeakerChannel).toBe('154.755');
    await vi.advanceTimersByTimeAsync(1000);
    fake.link().accept();
    expect(fake.link().sentNames()).toEqual(['setDispatchSession', 'updateUserInfo', 'setSpeakerChannel']);
  });

  test('disconnectSocket with a pending reconnect cancels it: no reconnect, no reload', async () => {
    const link = await connected();
    link.drop();
    disconnectSocket();
    await vi.advanceTimersByTimeAsync(20000);
    expect(fake.links).toHaveLength(1);
    expect(fake.page.reloads).toBe(0);
    expect(routes()).not.toContain('GET /api/status');
    expect(core.reconnectAttempts).toBe(0);
  });

  test('signing out while connected stops background sounds, closes the link and never reloads', async () => {
    const link = await connected();
    fake.createEngine();
    core.panicToasted.add('7:154.755');
    logout();
    expect(link.closed).toBe(true);
    expect(fake.audio.engine!.stopAllBackgroundSounds).toHaveBeenCalledTimes(1);
    expect(dispatchState).toMatchObject({ authenticated: false, connected: false, healthStatus: 'disconnected', currentChannel: '', zones: [] });
    expect(core.rememberedSpeakerChannel).toBe('154.755');
    expect(core.panicToasted.size).toBe(0);
    await vi.advanceTimersByTimeAsync(20000);
    expect([fake.links.length, fake.page.reloads]).toEqual([1, 0]);
  });
});

describe('reconnection', () => {
  function openedAfterFirstFailure(): number[] {
    const [first, ...rest] = fake.links.slice(1).map((l) => l.openedAt);
    return [0, ...rest.map((t) => t - first)];
  }

  test('new links come 1 s after the first failure and 2 s after each later one', async () => {
    const link = await connected();
    const droppedAt = Date.now();
    link.drop();
    await vi.advanceTimersByTimeAsync(1000);
    fake.link().refuse();
    await vi.advanceTimersByTimeAsync(2000);
    fake.link().refuse();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.links.slice(1).map((l) => l.openedAt - droppedAt)).toEqual([1000, 3000, 5000]);
    expect(openedAfterFirstFailure()).toEqual([0, 2000, 4000]);
  });

  test('a server that cannot be reached reloads the page at the fourth failure', async () => {
    const link = await connected();
    // Each request fails after 10 ms, so the failures fall at about 0, 1, 3 and 5 s.
    const unreachable: FakeAnswer = () => new Promise((_, reject) => setTimeout(() => reject(new TypeError('Failed to fetch')), 10));
    server.routes['GET /api/status'] = unreachable;
    server.routes['POST /radio/dispatch/reauth'] = unreachable;
    link.drop();
    await vi.advanceTimersByTimeAsync(3100);
    expect([core.reconnectAttempts, fake.page.reloads]).toEqual([3, 0]);
    await vi.advanceTimersByTimeAsync(2100);
    expect(fake.page.reloads).toBe(1);
    expect(fake.links).toHaveLength(1);
  });

  test('a restored link that times out counts as a further failure and reloads', async () => {
    const link = await connected();
    link.drop();
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(5000);
    fake.link().refuse('timeout');
    expect(fake.page.reloads).toBe(1);
  });

  test('a connect in between starts a new series', async () => {
    const link = await connected();
    link.drop();
    await vi.advanceTimersByTimeAsync(1000);
    fake.link().refuse(); // second failure of the first series
    await vi.advanceTimersByTimeAsync(2000);
    fake.link().accept();
    expect(core.reconnectAttempts).toBe(0);
    await vi.advanceTimersByTimeAsync(1500);
    const droppedAt = Date.now();
    fake.link().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.link().openedAt - droppedAt).toBe(1000);
    fake.link().refuse();
    await vi.advanceTimersByTimeAsync(2000);
    fake.link().refuse();
    expect(fake.page.reloads).toBe(0);
  });

  test('a failure while a reconnect is pending is not counted', () => {
    scheduleReconnect();
    scheduleReconnect();
    expect(core.reconnectAttempts).toBe(1);
  });
});

describe('status answered 401', () => {
  test('starts one restore while one runs, and a failed restore signs out', async () => {
    vi.useRealTimers();
    let finishValidation!: () => void;
    server.routes['GET /radio/dispatch/status'] = { status: 401, json: {} };
    server.routes['GET /api/status'] = () => new Promise((resolve) => (finishValidation = () => resolve({ status: 401 })));
    server.routes['POST /radio/dispatch/reauth'] = { status: 401, json: { success: false } };
    const first = fetchStatus();
    await vi.waitFor(() => expect(finishValidation).toBeDefined());
    await fetchStatus();
    expect(server.requests.filter((r) => r.route === 'GET /api/status')).toHaveLength(1);
    finishValidation();
    await first;
    expect([dispatchState.authenticated, dispatchState.authModalOpen, core.restoreInFlight]).toEqual([false, true, false]);
  });

  test('a session renewed on a live link is announced and polled every 500 ms', async () => {
    const link = await connected();
    server.routes['GET /api/status'] = { status: 401 };
    server.routes['POST /radio/dispatch/reauth'] = { json: { success: true, sessionId: 's2' } };
    expect(await restoreSession()).toBe(true);
    expect(link.delivered.slice(-2)).toEqual([
      ['setDispatchSession', 's2'],
      ['updateUserInfo', { name: '2L-319', callsign: '2L-319', nacId: '141', serverId: dispatcherServerId }],
    ]);
    const polls = () => routes().filter((r) => r === 'GET /radio/dispatch/status').length;
    const before = polls();
    await vi.advanceTimersByTimeAsync(1000);
    expect(polls() - before).toBe(2);
    expect(fake.links).toHaveLength(1);
  });
});

describe('the 30 s sweep', () => {
  test.each([
    ['no engine: none is created and nothing stops', false, false, false, false],
    ['an engine and nobody talking: sirens and helicopters stop, the context is resumed', true, false, true, true],
    ['an engine and someone talking: only the context is resumed', true, true, false, true],
  ])('%s', (_, engine, talking, stopped, resumed) => {
    setDispatchState('zones', [
      { id: 'z', name: 'Z', nacIds: [], collapsed: false, channels: [{ id: '1', frequency: '1', name: 'C', users: [{ id: '7', name: 'R', transmitting: talking, panic: false }], listeners: 0 }] },
    ]);
    if (engine) fake.createEngine();
    sweepBackgroundSounds();
    expect(fake.audio.engine === undefined).toBe(!engine);
    if (!fake.audio.engine) return;
    expect([fake.audio.engine.stopAllSirens.mock.calls.length > 0, fake.audio.engine.stopAllHelis.mock.calls.length > 0]).toEqual([stopped, stopped]);
    expect(fake.audio.engine.resumeAudioContext.mock.calls.length > 0).toBe(resumed);
  });
});

describe('changing the endpoint', () => {
  test('stores the address, tells the host, closes the link, empties the board and restores at the new server', async () => {
    vi.useRealTimers();
    const invoke = vi.fn(async () => null);
    fake.host.bridge = { core: { invoke }, event: { listen: vi.fn() } };
    setDispatchState({ isDesktopApp: true, currentChannel: '154.755', zoneCount: 1, scannedChannels: ['155.1'] });
    connectSocket();
    const link = fake.link();
    writeSessionCookies('2L-319', 's1', 't1', 'http://10.0.0.9:30120');
    server.routes['GET /api/health'] = { json: { authMethod: 'discord', version: 'v9' } };
    await applyEndpoint('  http://10.0.0.9:30120/ ');
    expect(dispatchState.desktopEndpoint).toBe('http://10.0.0.9:30120');
    expect(invoke).toHaveBeenCalledWith('update_settings', { newSettings: expect.objectContaining({ endpoint: 'http://10.0.0.9:30120', has_configured_endpoint: true }) });
    expect(link.closed).toBe(true);
    expect(dispatchState).toMatchObject({ zoneCount: 0, currentChannel: '', scannedChannels: [], authMethod: 'discord', serverVersion: '9' });
    // The saved session belongs to this server, so it is validated there and a new link opens.
    expect(server.requests.map((r) => r.route)).toEqual(['GET /api/health', 'GET /api/status']);
    expect(fake.link()).not.toBe(link);
    expect(fake.link().url).toBe('http://10.0.0.9:30120');
    // The engine takes its tones and sounds from the new server too.
    expect(fake.audio.repoint).toHaveBeenCalledOnce();
  });

  test('the new server joins its own first channel, not the channel joined at the old one', async () => {
    writeSessionCookies('2L-319', 's1', 't1', 'http://10.0.0.9:30120');
    const old = await connected();
    joinChannel('155.1');
    const changed = applyEndpoint('http://10.0.0.9:30120');
    await vi.advanceTimersByTimeAsync(0);
    await changed;
    expect(old.closed).toBe(true);
    const link = fake.link();
    expect(link).not.toBe(old);
    link.accept();
    await vi.advanceTimersByTimeAsync(0);
    const speakerChannels = link.delivered.filter(([name]) => name === 'setSpeakerChannel');
    expect(speakerChannels).toEqual([['setSpeakerChannel', '154.755']]);
    expect(dispatchState.currentChannel).toBe('154.755');
  });

  test('a session issued by the old server is not sent to the new one: the sign-in dialog opens', async () => {
    vi.useRealTimers();
    writeSessionCookies('2L-319', 's1', 't1', 'http://10.0.0.1:30120');
    await applyEndpoint('http://10.0.0.9:30120');
    expect(routes()).toEqual(['GET /api/health']);
    expect([dispatchState.authenticated, dispatchState.authModalOpen]).toEqual([false, true]);
  });

  test('a session the new server does not know opens the sign-in dialog', async () => {
    vi.useRealTimers();
    server.routes['GET /api/status'] = { status: 401 };
    server.routes['POST /radio/dispatch/reauth'] = { status: 401 };
    await applyEndpoint('http://10.0.0.9:30120//');
    expect(dispatchState.desktopEndpoint).toBe('http://10.0.0.9:30120/');
    expect([dispatchState.authenticated, dispatchState.authModalOpen]).toEqual([false, true]);
  });
});

describe('steps overtaken by a sign-out or a change of server', () => {
  const origin = window.location.origin;

  test('a sign-out while a reconnect waits on its restore stays signed out: no new link, no reload', async () => {
    writeSessionCookies('2L-319', 's1', 't1', origin);
    const link = await connected();
    server.routes['GET /api/status'] = later(5000, { json: {} });
    link.drop();
    await vi.advanceTimersByTimeAsync(1500);
    expect(routes().at(-1)).toBe('GET /api/status');
    logout();
    await vi.advanceTimersByTimeAsync(20000);
    expect(fake.links).toHaveLength(1);
    expect(fake.page.reloads).toBe(0);
    expect([dispatchState.authenticated, dispatchState.authModalOpen, dispatchState.sessionId]).toEqual([false, true, '']);
    expect(document.cookie).not.toContain('dispatch_session=');
  });

  test('a sign-out while a failing reconnect restore waits re-arms no reconnection', async () => {
    writeSessionCookies('2L-319', 's1', 't1', origin);
    const link = await connected();
    server.routes['GET /api/status'] = later(3000, { status: 401 });
    server.routes['POST /radio/dispatch/reauth'] = { status: 401 };
    link.drop();
    await vi.advanceTimersByTimeAsync(1500);
    logout();
    await vi.advanceTimersByTimeAsync(20000);
    expect([fake.links.length, fake.page.reloads]).toEqual([1, 0]);
  });

  test("a restore that waits at the old server while the server changes never takes the old session to the new one", async () => {
    setDispatchState({ authenticated: false, sessionId: '', authToken: '' });
    writeSessionCookies('2L-319', 's1', 't1', origin);
    server.routes['GET /api/status'] = later(3000, { json: {} });
    server.routes['GET /api/health'] = { json: {} };
    const restored = restoreSession();
    await vi.advanceTimersByTimeAsync(100);
    const changed = applyEndpoint('http://10.0.0.9:30120');
    await vi.advanceTimersByTimeAsync(5000);
    expect(await restored).toBe(false);
    await changed;
    expect(fake.links).toEqual([]);
    expect([dispatchState.authenticated, dispatchState.authToken, dispatchState.authModalOpen]).toEqual([false, '', true]);
    expect(document.cookie).not.toContain('dispatch_session_server=' + encodeURIComponent('http://10.0.0.9:30120'));
  });

  test('a token the store holds from the old server is not offered to the new one', async () => {
    vi.useRealTimers();
    setDispatchState({ authenticated: true, sessionId: 's1', authToken: 't1' });
    core.sessionIssuer = 'http://10.0.0.1:30120';
    server.routes['GET /api/health'] = { json: {} };
    await applyEndpoint('http://10.0.0.9:30120');
    expect(routes()).toEqual(['GET /api/health']);
    expect(fake.links).toEqual([]);
  });

  test.each([
    ['a sign-out', () => logout()],
    ['a change of server', () => void applyEndpoint('http://10.0.0.9:30120')],
  ])('a configuration that answers after %s does not bring the old board back', async (_, change) => {
    server.routes['GET /api/health'] = { json: {} };
    server.routes['GET /radio/dispatch/config'] = later(2000, { json: config });
    await connected();
    change();
    await vi.advanceTimersByTimeAsync(5000);
    expect([dispatchState.zones.length, dispatchState.currentChannel]).toEqual([0, '']);
    expect(fake.toastTitles()).not.toContain('Dispatch panel ready!');
  });

  test('the connect sequence of a replaced link neither joins nor reports ready', async () => {
    server.routes['GET /radio/dispatch/status'] = later(500, { json: status });
    const old = await connected();
    connectSocket();
    await vi.advanceTimersByTimeAsync(3000);
    expect(old.sentNames()).not.toContain('setSpeakerChannel');
    expect(fake.toastTitles()).toEqual(['Loading dispatch data...']);
  });

  test.each([
    ['a sign-out', () => logout()],
    ['a change of server', () => void applyEndpoint('http://10.0.0.9:30120')],
  ])('a push-to-talk held across %s ends with its tail on the old link and sends nothing after', async (_, change) => {
    server.routes['GET /api/health'] = { json: {} };
    const link = await connected();
    await vi.advanceTimersByTimeAsync(0);
    const { startPtt } = await import('./actions/ptt');
    startPtt();
    await vi.advanceTimersByTimeAsync(0);
    const engine = fake.audio.engine!;
    engine.chunk('a');
    await vi.advanceTimersByTimeAsync(0);
    change();
    engine.chunk('late');
    await vi.advanceTimersByTimeAsync(1000);
    expect(link.delivered.filter(([name]) => name === 'setTalking' || name === 'voice').map(([name, arg]) => [name, name === 'voice' ? (arg as { data: string }).data : arg])).toEqual([
      ['setTalking', true],
      ['voice', 'a'],
      ['setTalking', false],
    ]);
    expect([dispatchState.pttActive, engine.recording]).toEqual([false, false]);
    for (const other of fake.links.slice(1)) expect(other.sentNames()).not.toContain('voice');
  });
});
