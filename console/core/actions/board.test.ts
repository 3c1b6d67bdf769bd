import { beforeEach, describe, expect, test, vi } from 'vitest';
import { channelStateCache, core, dispatcherServerId, dispatchState, playerInfoCache, setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { installFakeServer, type FakeAnswer } from '../testing/testServer';
import { fetchStatus } from '../lifecycle';
import { fetchConfig, resetBoard } from './board';

const config = {
  zones: {
    north: {
      name: 'North',
      nacIds: ['141'],
      Channels: {
        a: { frequency: 154.755, name: 'Dispatch 1' },
        b: { frequency: '155.1000', name: 'Tac 2' },
        c: { frequency: 460, name: 'Trunk', type: 'trunked', frequencyRange: [460, 470] },
      },
    },
  },
  alerts: { s100: { name: 'Signal 100', isPersistent: true, color: '#f00' }, beep: { isPersistent: false } },
};

function status(overrides: Record<string, unknown> = {}) {
  return { users: {}, channels: {}, panicStatus: {}, activeAlerts: {}, activePatches: [], ...overrides };
}

let server: ReturnType<typeof installFakeServer>;
let fake: FakePorts;

/** Panic toasts stay until they are dismissed. */
function panicToasts(): string[] {
  return fake.toasts.filter((t) => t.type === 'error' && t.duration === Infinity).map((t) => t.title);
}

function answerStatus(body: FakeAnswer) {
  server.routes['GET /radio/dispatch/status'] = body;
}

async function boardWith(first: Record<string, unknown>) {
  answerStatus({ json: status(first) });
  await fetchStatus(); // empty board: fetches the configuration
  await fetchStatus(); // merges
}

function users(key: string) {
  for (const zone of dispatchState.zones) for (const c of zone.channels) if (c.frequency === key) return c.users.map((u) => ({ ...u }));
  throw new Error(`no channel ${key}`);
}

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  vi.restoreAllMocks();
  server = installFakeServer({ 'GET /radio/dispatch/config': { json: config }, 'GET /radio/dispatch/status': { json: status() } });
  setDispatchState({ authToken: 'tok', sessionId: 'sess' });
});

describe('fetchConfig', () => {
  test('builds zones, channels and alerts from the configuration', async () => {
    await fetchConfig();
    expect(server.requests[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok', 'X-Session-ID': 'sess' });
    expect(dispatchState.zones.map((z) => z.channels.map((c) => c.id))).toEqual([['154.755', '155.1', '460']]);
    expect([dispatchState.zoneCount, dispatchState.channelCount, dispatchState.userCount]).toEqual([1, 3, 0]);
    expect(dispatchState.alerts.map((a) => [a.id, a.name, a.type, a.color])).toEqual([
      ['s100', 'Signal 100', 'toggle', '#f00'],
      ['beep', 'beep', 'oneshot', undefined],
    ]);
  });

  test('a configuration without alerts keeps the previous alerts; flags follow the answer', async () => {
    await fetchConfig();
    server.routes['GET /radio/dispatch/config'] = { json: { zones: {}, playTransmissionEffects: false, useCallsignSystem: true } };
    await fetchConfig();
    expect(dispatchState.alerts).toHaveLength(2);
    expect(dispatchState.zones).toEqual([]);
    expect([core.playTransmissionEffects, core.analogTransmissionEffects, dispatchState.useCallsignSystem]).toEqual([false, true, true]);
  });
});

describe('status merge', () => {
  test('speakers come in and go out; counts follow', async () => {
    await boardWith({ users: { 7: { name: 'Reyes', nacId: '141' } }, channels: { '154.7550': { speakers: [7, '12'], listeners: [1, 2, 3], activeTalkers: [12] } } });
    expect(users('154.755')).toEqual([
      { id: '7', name: 'Reyes', nacId: '141', transmitting: false, panic: false },
      { id: '12', name: 'Player 12', nacId: undefined, transmitting: true, panic: false },
    ]);
    expect(dispatchState.zones[0].channels[0].listeners).toBe(3);
    expect(dispatchState.userCount).toBe(2);

    answerStatus({ json: status({ channels: { '154.755': { speakers: [12], listeners: [] } } }) });
    await fetchStatus();
    expect(users('154.755').map((u) => [u.id, u.transmitting])).toEqual([['12', false]]);
    expect(dispatchState.userCount).toBe(1);
    expect(playerInfoCache.has(7)).toBe(false);
  });

  test('a user keeps its identity across merges', async () => {
    await boardWith({ channels: { '154.755': { speakers: [7] } } });
    const before = dispatchState.zones[0].channels[0].users[0];
    await fetchStatus();
    expect(dispatchState.zones[0].channels[0].users[0]).toBe(before);
  });

  test('a trunked channel gathers every frequency of its range; others are pruned', async () => {
    await boardWith({
      channels: {
        '465.5': { speakers: [31, 32], listeners: [31], activeTalkers: [31] },
        '470': { speakers: [32, 33], listeners: [32, 33] },
        '470.0001': { speakers: [40] },
        '999': { speakers: [41] },
      },
    });
    // Integer-like keys ("470") come first in a JSON object, so the cache holds 470 before 465.5.
    expect(users('460').map((u) => [u.id, u.transmitting])).toEqual([
      ['32', false],
      ['33', false],
      ['31', true],
    ]);
    expect(dispatchState.zones[0].channels[2].listeners).toBe(3);
    expect([...channelStateCache.keys()].sort()).toEqual(['465.5', '470']);
  });

  test('consoles (negative ids) are listed first; the own row is named by the callsign', async () => {
    setDispatchState('callsign', '2L-319');
    await boardWith({
      users: { [dispatcherServerId]: { name: 'server name' }, '-2000': { name: 'Other desk' } },
      channels: { '154.755': { speakers: [7, dispatcherServerId, 8, -2000] } },
    });
    const rows = users('154.755');
    expect(rows.map((u) => u.id)).toEqual([String(dispatcherServerId), '-2000', '7', '8']);
    expect(rows[0].name).toBe('2L-319');
    expect(rows[1]).toMatchObject({ name: 'Other desk', nacId: (2000).toString(16).toUpperCase() });
    await fetchStatus();
    expect(users('154.755')[0].name).toBe('2L-319');
  });

  test('a panic toasts once per user and channel, and again after it ended', async () => {
    const panic = { users: { 7: { name: 'Reyes' } }, channels: { '154.755': { speakers: [7] } }, panicStatus: { '154.755': [7] } };
    await boardWith(panic);
    expect(panicToasts()).toEqual(['PANIC: Reyes on 154.755 MHz']);
    await fetchStatus();
    expect(panicToasts()).toHaveLength(1);
    answerStatus({ json: status({ ...panic, panicStatus: {} }) });
    await fetchStatus();
    expect(users('154.755')[0].panic).toBe(false);
    answerStatus({ json: status({ ...panic, panicStatus: { '154.755': { 7: true } } }) });
    await fetchStatus();
    expect(panicToasts()).toHaveLength(2);
  });

  test('the first pass with an empty board loads the configuration and merges nothing', async () => {
    answerStatus({ json: status({ channels: { '154.755': { speakers: [7] } }, panicStatus: { '154.755': [7] } }) });
    await fetchStatus();
    expect(server.requests.map((r) => r.route)).toEqual(['GET /radio/dispatch/status', 'GET /radio/dispatch/config']);
    expect(users('154.755').map((u) => [u.id, u.panic])).toEqual([['7', false]]);
    expect(panicToasts()).toEqual([]);
  });

  test('alerts and patches are replaced from the answer', async () => {
    await boardWith({
      activeAlerts: { '154.755': { name: 'Signal 100' }, '155.1': { name: '' } },
      activePatches: [{ id: 'p1', label: 'Ops', frequencies: [154.755, '155.1'] }],
    });
    expect({ ...dispatchState.activeAlerts }).toEqual({ '154.755': 'Signal 100' });
    expect(dispatchState.activePatches.map((p) => p.id)).toEqual(['p1']);
  });
});


describe('malformed entries of a status answer are skipped, the rest is merged', () => {
  const baseline = {
    users: { 7: { name: 'Reyes' }, 12: { name: 'Park' }, 31: { name: 'Medic' } },
    channels: { '154.755': { speakers: [7] }, '155.1': { speakers: [12] } },
    activeAlerts: { '154.755': { name: 'S' } },
    activePatches: [{ id: 'p0', label: 'Old', frequencies: [1, 2] }],
  };
  const cases: Array<[string, Record<string, unknown>, string, Record<string, string[]>, Record<string, string>, string[]]> = [
    ['channels that are a text', { channels: 'many' }, 'channels', { '154.755': ['Reyes'], '155.1': ['Park'] }, { '154.755': 'S' }, ['p0']],
    [
      'one channel whose speakers are not a list',
      { channels: { '154.755': { speakers: 7 }, '155.1': { speakers: [12, 31] } } },
      'channels.154.755',
      { '154.755': ['Reyes'], '155.1': ['Park', 'Medic'] },
      { '154.755': 'S' },
      ['p0'],
    ],
    [
      'a speaker id that is no number',
      { channels: { '154.755': { speakers: ['seven', 7, '31'] }, '155.1': { speakers: [12] } } },
      'channels.154.755.speakers[0]',
      { '154.755': ['Reyes', 'Medic'], '155.1': ['Park'] },
      { '154.755': 'S' },
      ['p0'],
    ],
    ['a user that is not an object', { users: { 7: 'Rey', 12: { name: 'Park 2' } } }, 'users.7', { '154.755': ['Reyes'], '155.1': ['Park 2'] }, { '154.755': 'S' }, ['p0']],
    ['a user key that is not a number', { users: { x7: { name: 'Ghost' }, 12: { name: 'Park 2' } } }, 'users.x7', { '154.755': ['Reyes'], '155.1': ['Park 2'] }, { '154.755': 'S' }, ['p0']],
    ['an alert that is a text', { activeAlerts: { '154.755': 'S', '155.1': { name: 'T' } } }, 'activeAlerts.154.755', { '154.755': ['Reyes'], '155.1': ['Park'] }, { '155.1': 'T' }, ['p0']],
    ['alerts that are a list', { activeAlerts: [{ name: 'S' }] }, 'activeAlerts', { '154.755': ['Reyes'], '155.1': ['Park'] }, { '154.755': 'S' }, ['p0']],
    ['patches that are an object', { activePatches: { id: 1 } }, 'activePatches', { '154.755': ['Reyes'], '155.1': ['Park'] }, { '154.755': 'S' }, ['p0']],
    [
      'a patch whose frequencies are a text',
      { activePatches: [{ id: 'a', frequencies: '1,2' }, { id: 'b', frequencies: [1, 2] }] },
      'activePatches[0]',
      { '154.755': ['Reyes'], '155.1': ['Park'] },
      { '154.755': 'S' },
      ['b'],
    ],
  ];
  test.each(cases)('%s', async (_, change, where, names, alerts, patches) => {
    await boardWith(baseline);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    answerStatus({ json: status({ ...baseline, ...change }) });
    await fetchStatus();
    expect(warn.mock.calls.map((c) => String(c[0]))).toContainEqual(expect.stringContaining(`[dispatch] Skipping ${where}:`));
    expect(Object.fromEntries(Object.keys(names).map((key) => [key, users(key).map((u) => u.name)]))).toEqual(names);
    expect({ ...dispatchState.activeAlerts }).toEqual(alerts);
    expect(dispatchState.activePatches.map((p) => p.id)).toEqual(patches);
  });

  test('a panic entry of the wrong kind is skipped; the other panics are toasted', async () => {
    await boardWith(baseline);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    answerStatus({ json: status({ ...baseline, panicStatus: { '154.755': 7, '155.1': [12] } }) });
    await fetchStatus();
    expect([users('154.755')[0].panic, users('155.1')[0].panic]).toEqual([false, true]);
    expect(panicToasts()).toEqual(['PANIC: Park on 155.1 MHz']);
  });

  test.each([
    ['a body that is not JSON', { text: '<html>oops</html>' }],
    ['a JSON list', { json: [] }],
  ] as Array<[string, FakeAnswer]>)('an unreadable answer (%s) changes nothing and is logged', async (_, answer) => {
    await boardWith(baseline);
    const zonesBefore = JSON.stringify(dispatchState.zones);
    const cacheBefore = JSON.stringify([...channelStateCache]);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answerStatus(answer);
    await fetchStatus();
    expect(error).toHaveBeenCalledWith('[dispatch] Failed to fetch status:', expect.any(Error));
    expect(JSON.stringify(dispatchState.zones)).toBe(zonesBefore);
    expect(JSON.stringify([...channelStateCache])).toBe(cacheBefore);
    expect({ ...dispatchState.activeAlerts }).toEqual({ '154.755': 'S' });
  });

  test('a network failure of the status is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    delete server.routes['GET /radio/dispatch/status'];
    await fetchStatus();
    expect(error).toHaveBeenCalledWith('[dispatch] Failed to fetch status:', expect.any(TypeError));
  });
});

describe('malformed entries of a configuration are skipped, the rest is built', () => {
  const channels = { a: { frequency: 154.755, name: 'Dispatch 1' }, b: { frequency: 155.1, name: 'Tac 2' } };
  const good = { name: 'Good', nacIds: ['1'], Channels: channels };
  const cases: Array<[string, Record<string, unknown>, string, string[][]]> = [
    ['a zone that is a list', { zones: { bad: [1], good } }, 'zones.bad', [['154.755', '155.1']]],
    ['a channel without a frequency', { zones: { good: { ...good, Channels: { x: { name: 'X' }, ...channels } } } }, 'zones.good.Channels.x', [['154.755', '155.1']]],
    ['a channel whose frequency is neither number nor text', { zones: { good: { ...good, Channels: { x: { frequency: true, name: 'X' }, ...channels } } } }, 'zones.good.Channels.x', [['154.755', '155.1']]],
    ['a channel whose frequency text is no number', { zones: { good: { ...good, Channels: { x: { frequency: 'abc', name: 'X' }, ...channels } } } }, 'zones.good.Channels.x', [['154.755', '155.1']]],
    ['channels that are a list', { zones: { good: { ...good, Channels: [channels.a] }, other: good } }, 'zones.good.Channels', [[], ['154.755', '155.1']]],
    ['zone NAC ids that are a text', { zones: { good: { ...good, nacIds: '1,2' } } }, 'zones.good.nacIds', [['154.755', '155.1']]],
    ['alerts that are a number', { zones: { good }, alerts: 3 }, 'alerts', [['154.755', '155.1']]],
    ['an alert that is a text', { zones: { good }, alerts: { x: 'loud', y: { name: 'Y' } } }, 'alerts.x', [['154.755', '155.1']]],
  ];
  test.each(cases)('%s', async (_, answer, where, channelKeys) => {
    await fetchConfig();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = { json: answer };
    await fetchConfig();
    expect(warn.mock.calls.map((c) => String(c[0]))).toContainEqual(expect.stringContaining(`[dispatch] Skipping ${where}:`));
    expect(dispatchState.zones.map((z) => z.channels.map((c) => c.id))).toEqual(channelKeys);
    expect(dispatchState.alerts.map((a) => a.id)).toEqual(where === 'alerts.x' ? ['y'] : ['s100', 'beep']);
  });

  test.each([
    [
      'a zone without a name is shown under its id',
      { nameless: { Channels: channels } },
      '[dispatch] zones.nameless has no name; it is shown as nameless',
      [{ name: 'nameless', channels: [['154.755', 'Dispatch 1', undefined], ['155.1', 'Tac 2', undefined]] }],
    ],
    [
      'a channel without a name is shown as its frequency',
      { good: { ...good, Channels: { c: { frequency: '460.00' }, d: { frequency: 461, name: '' } } } },
      '[dispatch] zones.good.Channels.c has no name; it is shown as 460',
      [{ name: 'Good', channels: [['460', '460', undefined], ['461', '461', undefined]] }],
    ],
    [
      'a trunked range given as numeric texts is read as numbers',
      { good: { ...good, Channels: { t: { frequency: 460, name: 'Trunk', type: 'trunked', frequencyRange: ['460', ' 470.5 '] } } } },
      undefined,
      [{ name: 'Good', channels: [['460', 'Trunk', [460, 470.5]]] }],
    ],
    [
      'a trunked range that is no pair of numbers is dropped, the channel kept',
      { good: { ...good, Channels: { t: { frequency: 460, name: 'Trunk', type: 'trunked', frequencyRange: ['460', 'x'] } } } },
      '[dispatch] Skipping zones.good.Channels.t.frequencyRange: not a pair of numbers',
      [{ name: 'Good', channels: [['460', 'Trunk', undefined]] }],
    ],
  ] as Array<[string, Record<string, unknown>, string | undefined, unknown]>)('%s', async (_, zones, line, board) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = { json: { zones } };
    await fetchConfig();
    expect(dispatchState.zones.map((z) => ({ name: z.name, channels: z.channels.map((c) => [c.frequency, c.name, c.frequencyRange]) }))).toEqual(board);
    if (line) expect(warn.mock.calls.map((c) => String(c[0]))).toContain(line);
    else expect(warn).not.toHaveBeenCalled();
  });

  test('with one bad zone the board is not empty, so the next status merges instead of fetching the configuration', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = { json: { zones: { bad: [1], good } } };
    answerStatus({ json: status({ channels: { '154.755': { speakers: [7] } } }) });
    await fetchStatus();
    await fetchStatus();
    expect(server.requests.filter((r) => r.route === 'GET /radio/dispatch/config')).toHaveLength(1);
    expect(users('154.755').map((u) => u.id)).toEqual(['7']);
  });

  test.each([
    ['a body that is not JSON', { text: 'not json' }],
    ['zones that are a list', { json: { zones: [] } }],
    ['a JSON text', { json: 'zones' }],
  ] as Array<[string, FakeAnswer]>)('an unreadable configuration (%s) changes nothing and is logged', async (_, answer) => {
    await fetchConfig();
    const before = JSON.stringify({ zones: dispatchState.zones, alerts: dispatchState.alerts });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = answer;
    await expect(fetchConfig()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('[dispatch] Failed to fetch config:', expect.any(Error));
    expect(JSON.stringify({ zones: dispatchState.zones, alerts: dispatchState.alerts })).toBe(before);
  });

  test('a refused configuration logs its status', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = { status: 503, text: '' };
    await fetchConfig();
    expect(warn).toHaveBeenCalledWith('[dispatch] Config fetch failed:', 503);
    expect(dispatchState.zones).toEqual([]);
  });
});

describe('a configuration that cannot be loaded', () => {
  test.each([
    ['refused', { status: 500, text: 'oops' }, 'HTTP 500'],
    ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), 'no answer from the server'],
    ['unreadable', { text: '<html>' }, 'unreadable answer'],
  ] as Array<[string, FakeAnswer, string]>)('%s: the dispatcher is told once why the board is empty, and when it is loaded', async (_, answer, reason) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = answer;
    for (let i = 0; i < 3; i++) await fetchStatus();
    server.routes['GET /radio/dispatch/config'] = { json: config };
    await fetchStatus();
    expect(fake.toasts.map(({ action, id, title, type }) => [action, id, title, type])).toEqual([
      ['show', 'dispatch-config', `Dispatch configuration could not be loaded (${reason}); retrying`, 'error'],
      ['update', 'dispatch-config', 'Dispatch configuration loaded', 'success'],
    ]);
    expect(dispatchState.zoneCount).toBe(1);
  });

  test('a fault of another kind changes the toast in place', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    server.routes['GET /radio/dispatch/config'] = { status: 502, text: '' };
    await fetchConfig();
    server.routes['GET /radio/dispatch/config'] = { status: 503, text: '' };
    await fetchConfig();
    expect(fake.toasts.map(({ action, title }) => [action, title])).toEqual([
      ['show', 'Dispatch configuration could not be loaded (HTTP 502); retrying'],
      ['update', 'Dispatch configuration could not be loaded (HTTP 503); retrying'],
    ]);
  });
});

describe('resetBoard', () => {
  test('empties the board, the scan list with its remembered mirror, and both caches', async () => {
    await boardWith({ users: { 7: { name: 'Reyes' } }, channels: { '154.755': { speakers: [7] } }, activeAlerts: { '154.755': { name: 'S' } } });
    setDispatchState({ currentChannel: '154.755', scannedChannels: ['155.1'], transmissions: [] });
    core.rememberedListeningChannels.add('155.1');
    resetBoard();
    expect(dispatchState).toMatchObject({ zones: [], currentChannel: '', scannedChannels: [], activeAlerts: {}, userCount: 0, channelCount: 0, zoneCount: 0 });
    expect([channelStateCache.size, playerInfoCache.size, core.rememberedListeningChannels.size]).toEqual([0, 0, 0]);
  });
});
