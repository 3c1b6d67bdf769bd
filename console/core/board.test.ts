import { beforeEach, describe, expect, test, vi } from 'vitest';
import { dispatchToaster } from '../views/toast/toasterRegistry';
import { fetchConfig, fetchStatus } from './board';
import { channelStateCache, core, dispatcherServerId, dispatchState, playerInfoCache, resetDispatchCore, setDispatchState } from './state';
import { installFakeServer, type FakeAnswer } from './testServer';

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
let panicToasts: string[];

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
  resetDispatchCore();
  localStorage.clear();
  vi.restoreAllMocks();
  server = installFakeServer({ 'GET /radio/dispatch/config': { json: config }, 'GET /radio/dispatch/status': { json: status() } });
  panicToasts = [];
  vi.spyOn(dispatchToaster(), 'error').mockImplementation((t) => {
    panicToasts.push(String(t.title));
    expect(t.duration).toBe(Infinity);
  });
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
    expect(panicToasts).toEqual(['PANIC: Reyes on 154.755 MHz']);
    await fetchStatus();
    expect(panicToasts).toHaveLength(1);
    answerStatus({ json: status({ ...panic, panicStatus: {} }) });
    await fetchStatus();
    expect(users('154.755')[0].panic).toBe(false);
    answerStatus({ json: status({ ...panic, panicStatus: { '154.755': { 7: true } } }) });
    await fetchStatus();
    expect(panicToasts).toHaveLength(2);
  });

  test('the first pass with an empty board loads the configuration and merges nothing', async () => {
    answerStatus({ json: status({ channels: { '154.755': { speakers: [7] } }, panicStatus: { '154.755': [7] } }) });
    await fetchStatus();
    expect(server.requests.map((r) => r.route)).toEqual(['GET /radio/dispatch/status', 'GET /radio/dispatch/config']);
    expect(users('154.755').map((u) => [u.id, u.panic])).toEqual([['7', false]]);
    expect(panicToasts).toEqual([]);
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

describe('malformed answers leave the board as it was', () => {
  const cases: Array<[string, FakeAnswer]> = [
    ['a body that is not JSON', { text: '<html>oops</html>' }],
    ['a JSON list', { json: [] }],
    ['channels that are a text', { json: status({ channels: 'many' }) }],
    ['speakers that are not a list', { json: status({ channels: { '154.755': { speakers: 7 } } }) }],
    ['a speaker id that is no number', { json: status({ channels: { '154.755': { speakers: ['seven'] } } }) }],
    ['a user that is not an object', { json: status({ users: { 7: 'Reyes' } }) }],
    ['a panic entry that is a number', { json: status({ panicStatus: { '154.755': 7 } }) }],
    ['patches that are an object', { json: status({ activePatches: { id: 1 } }) }],
  ];
  test.each(cases)('status: %s', async (_, answer) => {
    await boardWith({ users: { 7: { name: 'Reyes' } }, channels: { '154.755': { speakers: [7] } }, activeAlerts: { '154.755': { name: 'S' } } });
    const zonesBefore = JSON.stringify(dispatchState.zones);
    const cacheBefore = JSON.stringify([...channelStateCache]);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answerStatus(answer);
    await expect(fetchStatus()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('[dispatch] Failed to fetch status:', expect.any(Error));
    expect(JSON.stringify(dispatchState.zones)).toBe(zonesBefore);
    expect(JSON.stringify([...channelStateCache])).toBe(cacheBefore);
    expect({ ...dispatchState.activeAlerts }).toEqual({ '154.755': 'S' });
  });

  const configCases: Array<[string, FakeAnswer]> = [
    ['a body that is not JSON', { text: 'not json' }],
    ['zones that are a list', { json: { zones: [] } }],
    ['a zone without a name', { json: { zones: { z: { Channels: {} } } } }],
    ['a channel without a frequency', { json: { zones: { z: { name: 'Z', Channels: { a: { name: 'A' } } } } } }],
    ['a range that is a text', { json: { zones: { z: { name: 'Z', Channels: { a: { name: 'A', frequency: 1, frequencyRange: '1-2' } } } } } }],
    ['alerts that are a number', { json: { zones: {}, alerts: 3 } }],
  ];
  test.each(configCases)('configuration: %s', async (_, answer) => {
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

  test('a network failure of the status is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    delete server.routes['GET /radio/dispatch/status'];
    await fetchStatus();
    expect(error).toHaveBeenCalledWith('[dispatch] Failed to fetch status:', expect.any(TypeError));
  });
});

describe('status answered 401', () => {
  test('starts one restore while one runs, and a failed restore signs out', async () => {
    setDispatchState('authenticated', true);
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
});
