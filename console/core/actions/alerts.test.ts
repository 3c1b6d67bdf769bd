import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { maxSoundStartsPerSecond } from '../engineCalls';
import { disconnectSocket } from '../lifecycle';
import type { AlertDefinition } from '../records';
import { core, dispatchState, setDispatchState } from '../state';
import { installFakePorts, openLiveLink, silenceConsole, type FakeEngine, type FakeLink, type FakePorts } from '../testing/fakePorts';
import { installFakeServer, type FakeAnswer } from '../testing/testServer';
import {
  closeBroadcast,
  closePatchPanel,
  createPatch,
  fetchTones,
  openBroadcast,
  openPatchPanel,
  removePatch,
  sendBroadcast,
  triggerAlert,
} from './alerts';

const signal100: AlertDefinition = {
  id: 'signal100',
  name: 'Signal 100',
  type: 'toggle',
  color: '#ff0000',
  raw: { name: 'Signal 100', isPersistent: true, color: '#ff0000', tones: { activate: 'alert_a', deactivate: 'ALERT_D' } },
};
const silentToggle: AlertDefinition = { id: 'quiet', name: 'Quiet', type: 'toggle', raw: { isPersistent: true } };
const attention: AlertDefinition = { id: 'tone', name: 'Attention Tone', type: 'oneshot', raw: { name: 'Attention Tone', tone: 'ALERT_C' } };

let fake: FakePorts;
let link: FakeLink;
let engine: FakeEngine;
let server: ReturnType<typeof installFakeServer>;

const ok: FakeAnswer = { json: { success: true } };

const settle = () => vi.advanceTimersByTimeAsync(0);

function tones(): string[] {
  return engine.playTone.mock.calls.map(([name]) => name);
}

function posted() {
  return server.requests.filter((r) => r.route.startsWith('POST')).map((r) => [r.route, r.body]);
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  fake = installFakePorts();
  engine = fake.createEngine();
  server = installFakeServer({
    'POST /radio/dispatch/alert/trigger': ok,
    'POST /radio/dispatch/alert/clear': ok,
    'POST /radio/dispatch/alert/oneshot': ok,
    'POST /radio/dispatch/broadcast': ok,
  });
  silenceConsole();
  setDispatchState({ authenticated: true, sessionId: 's', authToken: 't', currentChannel: '154.755', scannedChannels: ['155.1'] });
  setDispatchState('alerts', [signal100, silentToggle, attention]);
  link = openLiveLink(fake);
});

afterEach(() => {
  disconnectSocket();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('alerts', () => {
  const cases: Array<{
    name: string;
    alert: AlertDefinition;
    frequency: string;
    active?: string;
    answer?: FakeAnswer;
    request: [string, unknown];
    tones: string[];
    after: Record<string, string>;
  }> = [
    {
      name: 'a toggle alert goes on with its activation tone',
      alert: signal100,
      frequency: '154.7550',
      request: ['POST /radio/dispatch/alert/trigger', { frequency: '154.755', alertType: 'Signal 100', alertConfig: signal100.raw }],
      tones: ['ALERT_A'],
      after: { '154.755': 'Signal 100' },
    },
    {
      name: 'an active toggle alert goes off with its deactivation tone',
      alert: signal100,
      frequency: '154.755',
      active: 'Signal 100',
      request: ['POST /radio/dispatch/alert/clear', { frequency: '154.755', alertType: 'Signal 100', alertConfig: signal100.raw }],
      tones: ['ALERT_D'],
      after: {},
    },
    {
      name: 'a toggle alert without tones plays nothing going on',
      alert: silentToggle,
      frequency: '155.1',
      request: ['POST /radio/dispatch/alert/trigger', { frequency: '155.1', alertType: 'Quiet', alertConfig: silentToggle.raw }],
      tones: [],
      after: { '155.1': 'Quiet' },
    },
    {
      name: 'and ALERT_B going off',
      alert: silentToggle,
      frequency: '155.1',
      active: 'Quiet',
      request: ['POST /radio/dispatch/alert/clear', { frequency: '155.1', alertType: 'Quiet', alertConfig: silentToggle.raw }],
      tones: ['ALERT_B'],
      after: {},
    },
    {
      name: 'another alert active on the channel does not count as this one',
      alert: signal100,
      frequency: '154.755',
      active: 'Quiet',
      request: ['POST /radio/dispatch/alert/trigger', { frequency: '154.755', alertType: 'Signal 100', alertConfig: signal100.raw }],
      tones: ['ALERT_A'],
      after: { '154.755': 'Signal 100' },
    },
    {
      name: 'on an unmonitored channel the request goes out without a tone',
      alert: signal100,
      frequency: '453.5',
      request: ['POST /radio/dispatch/alert/trigger', { frequency: '453.5', alertType: 'Signal 100', alertConfig: signal100.raw }],
      tones: [],
      after: { '453.5': 'Signal 100' },
    },
    {
      name: 'a refused toggle alert changes nothing, its tone played already',
      alert: signal100,
      frequency: '154.755',
      answer: { status: 403 },
      request: ['POST /radio/dispatch/alert/trigger', { frequency: '154.755', alertType: 'Signal 100', alertConfig: signal100.raw }],
      tones: ['ALERT_A'],
      after: {},
    },
    {
      name: 'a one-shot alert sends the configuration entry and plays its tone',
      alert: attention,
      frequency: '154.755',
      request: ['POST /radio/dispatch/alert/oneshot', { frequency: '154.755', alertConfig: attention.raw }],
      tones: ['ALERT_C'],
      after: {},
    },
    {
      name: 'a failed one-shot alert is ignored',
      alert: attention,
      frequency: '155.1',
      answer: { status: 500 },
      request: ['POST /radio/dispatch/alert/oneshot', { frequency: '155.1', alertConfig: attention.raw }],
      tones: ['ALERT_C'],
      after: {},
    },
  ];

  test.each(cases)('$name', async (c) => {
    if (c.active) setDispatchState('activeAlerts', { [c.frequency]: c.active });
    if (c.answer) server.routes[c.request[0]] = c.answer;
    await triggerAlert(c.frequency, c.alert);
    await settle();
    expect(posted()).toEqual([c.request]);
    expect(tones()).toEqual(c.tones);
    expect({ ...dispatchState.activeAlerts }).toEqual(c.after);
    expect(fake.toasts).toEqual([]);
  });

  test('a network failure of a toggle alert keeps its state', async () => {
    delete server.routes['POST /radio/dispatch/alert/trigger'];
    await expect(triggerAlert('154.755', signal100)).resolves.toBeUndefined();
    expect({ ...dispatchState.activeAlerts }).toEqual({});
  });
});

describe("the server's echo of a tone the console played", () => {
  test.each([
    ['499 ms later it is skipped', 'ALERT_A', 499, []],
    ['500 ms later it is played', 'ALERT_A', 500, ['ALERT_A']],
    ['its name is compared without case', 'alert_a', 100, []],
    ['another tone is played', 'ALERT_C', 100, ['ALERT_C']],
  ])('%s', async (_name, tone, after, played) => {
    await triggerAlert('154.755', signal100);
    await settle();
    engine.playTone.mockClear();
    vi.advanceTimersByTime(after);
    link.emit('serverTone', { tone });
    await settle();
    expect(tones()).toEqual(played);
  });

  test('server tones play whatever the monitored channels; a closed link forgets what was played', async () => {
    await triggerAlert('154.755', signal100);
    disconnectSocket();
    link = openLiveLink(fake);
    engine.playTone.mockClear();
    link.emit('serverTone', { tone: 'ALERT_A' });
    link.emit('serverTone', { tone: 'Siren_Wail' });
    await settle();
    expect(tones()).toEqual(['ALERT_A', 'Siren_Wail']);
  });

  test('a flood of server tones plays at most ten a second, with a log line', async () => {
    for (let i = 0; i < 1000; i++) link.emit('serverTone', { tone: 'ALERT_A' });
    await settle();
    expect(tones()).toHaveLength(maxSoundStartsPerSecond);
    expect(console.warn).toHaveBeenCalledWith(`[dispatch] Too many sounds at once; playing at most ${maxSoundStartsPerSecond} a second`);
    await vi.advanceTimersByTimeAsync(1000);
    link.emit('serverTone', { tone: 'ALERT_C' });
    await settle();
    expect(tones()).toHaveLength(maxSoundStartsPerSecond + 1);
    expect(console.warn).toHaveBeenCalledWith(`[dispatch] ${1000 - maxSoundStartsPerSecond} sounds not played: more than ${maxSoundStartsPerSecond} came within a second`);
  });

  test('a tone event without a tone name is ignored with a log line', async () => {
    link.emit('serverTone', { tone: '' });
    await settle();
    expect(tones()).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Ignoring serverTone: no tone name');
  });
});

describe('broadcasts', () => {
  const cases: Array<{
    name: string;
    broadcast: { type: string; message: string; tone?: string | null; frequency: string };
    active?: string;
    sentTone: string | null;
    persistent: boolean;
    color: string | null;
    played: string[];
    preClear?: boolean;
  }> = [
    {
      name: 'a chosen tone is sent and played',
      broadcast: { type: 'Attention Tone', message: ' Units respond ', tone: 'Alert_C', frequency: '154.755' },
      sentTone: 'Alert_C',
      persistent: false,
      color: null,
      played: ['ALERT_C'],
    },
    {
      name: 'tone none takes the matching alert activation tone',
      broadcast: { type: 'Signal 100', message: 'All units hold', tone: 'none', frequency: '154.755' },
      sentTone: 'alert_a',
      persistent: true,
      color: '#ff0000',
      played: ['ALERT_A'],
    },
    {
      name: 'no tone takes the matching alert tone',
      broadcast: { type: 'Attention Tone', message: 'm', tone: '', frequency: '155.1' },
      sentTone: 'ALERT_C',
      persistent: false,
      color: null,
      played: ['ALERT_C'],
    },
    {
      name: 'a type that names no alert sends no tone',
      broadcast: { type: 'General', message: 'm', tone: null, frequency: '154.755' },
      sentTone: null,
      persistent: false,
      color: null,
      played: [],
    },
    {
      name: 'on an unmonitored channel no tone is played',
      broadcast: { type: 'Attention Tone', message: 'm', frequency: '453.5' },
      sentTone: 'ALERT_C',
      persistent: false,
      color: null,
      played: [],
    },
    {
      name: 'a toggle type clears a different active alert first',
      broadcast: { type: 'Signal 100', message: 'm', frequency: '154.755' },
      active: 'Quiet',
      sentTone: 'alert_a',
      persistent: true,
      color: '#ff0000',
      played: ['ALERT_A'],
      preClear: true,
    },
    {
      name: 'but not its own',
      broadcast: { type: 'Signal 100', message: 'm', frequency: '154.755' },
      active: 'Signal 100',
      sentTone: 'alert_a',
      persistent: true,
      color: '#ff0000',
      played: ['ALERT_A'],
    },
  ];

  test.each(cases)('$name', async (c) => {
    const key = c.broadcast.frequency;
    if (c.active) setDispatchState('activeAlerts', { [key]: c.active });
    await expect(sendBroadcast(c.broadcast)).resolves.toBe(true);
    await settle();
    const body = { frequency: key, type: c.broadcast.type, message: c.broadcast.message, tone: c.sentTone, isPersistent: c.persistent, color: c.color };
    expect(posted()).toEqual([
      ...(c.preClear ? [['POST /radio/dispatch/alert/clear', { frequency: key }]] : []),
      ['POST /radio/dispatch/broadcast', body],
    ]);
    expect(tones()).toEqual(c.played);
    expect(fake.toasts.map((t) => [t.title, t.type, t.duration])).toEqual([[`Broadcast sent to ${key} MHz`, 'success', 5000]]);
    if (c.persistent) expect(dispatchState.activeAlerts[key]).toBe(c.broadcast.type);
    else expect(dispatchState.activeAlerts[key]).toBe(c.active);
  });

  test("the server's echo of the tone before its answer is not played: the tone sounds once", async () => {
    server.routes['POST /radio/dispatch/broadcast'] = () => {
      link.emit('serverTone', { tone: 'ALERT_A' });
      return { json: { success: true } };
    };
    await expect(sendBroadcast({ type: 'Signal 100', message: 'm', frequency: '154.755' })).resolves.toBe(true);
    await settle();
    expect(tones()).toEqual(['ALERT_A']);
  });

  test.each([
    ['refused', { status: 500 } as FakeAnswer],
    ['unreachable', undefined],
  ])('a %s broadcast returns false without a toast or tone, and its toggle mark stays', async (_name, answer) => {
    if (answer) server.routes['POST /radio/dispatch/broadcast'] = answer;
    else delete server.routes['POST /radio/dispatch/broadcast'];
    setDispatchState('activeAlerts', { '154.755': 'Quiet' });
    server.routes['POST /radio/dispatch/alert/clear'] = { status: 500 };
    await expect(sendBroadcast({ type: 'Signal 100', message: 'm', frequency: '154.755' })).resolves.toBe(false);
    await settle();
    expect(fake.toasts).toEqual([]);
    expect(tones()).toEqual([]);
    expect(dispatchState.activeAlerts['154.755']).toBe('Signal 100');
  });
});

describe('notifications', () => {
  test.each([
    ['alert_activated', 'warning'],
    ['alert_cleared', 'success'],
    ['oneshot_alert', 'info'],
    ['broadcast_alert', 'info'],
    ['tone_triggered', 'success'],
    ['something_new', 'info'],
  ])('%s is shown as %s', (type, toastType) => {
    link.emit('dispatchNotification', { type, message: 'Signal 100 on Dispatch 1', frequency: '154.7550' });
    expect(fake.toasts.map((t) => [t.title, t.type, t.duration])).toEqual([['Signal 100 on Dispatch 1', toastType, 5000]]);
  });

  test.each([
    ['an unmonitored frequency shows nothing', { type: 'alert_cleared', message: 'Cleared', frequency: 453.5, tone: 'ALERT_B' }, [], []],
    ['a scanned frequency is shown with its tone', { type: 'tone_triggered', message: 'Tone', frequency: '155.1', tone: 'alert_b' }, ['Tone'], ['alert_b']],
    ['without a message the type and frequency say it', { type: 'alert_activated', frequency: 154.755 }, ['alert_activated on 154.755'], []],
    ['without a frequency it is always shown and plays no tone', { type: 'broadcast_alert', tone: 'ALERT_A' }, ['broadcast_alert on unknown'], []],
  ])('%s', async (_name, payload, shown, played) => {
    link.emit('dispatchNotification', payload);
    await settle();
    expect(fake.toastTitles()).toEqual(shown);
    expect(tones()).toEqual(played);
  });

  test.each(['__proto__', 'constructor', 'toString', 'hasOwnProperty'])('the type %s is shown as any other unknown type', (type) => {
    link.emit('dispatchNotification', { type, message: 'Odd', frequency: '154.755' });
    expect(fake.toasts.map((t) => [t.title, t.type])).toEqual([['Odd', 'info']]);
  });

  test('a notification without a type is ignored with a log line', () => {
    link.emit('dispatchNotification', { message: 'what' });
    expect(fake.toasts).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Ignoring dispatchNotification: type is not a text');
  });
});

describe('patches', () => {
  test.each([
    ['accepted', { json: { success: true } }, { success: true }],
    ['refused with the reason', { status: 400, json: { error: 'A patch needs at least two channels' } }, { success: false, error: 'A patch needs at least two channels' }],
    ['refused without one', { status: 409, json: {} }, { success: false, error: 'HTTP 409' }],
    ['refused with an unreadable answer', { status: 500, text: '<html>' }, { success: false, error: 'HTTP 500' }],
    ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), { success: false, error: 'Failed to fetch' }],
    ['failing without a message', () => Promise.reject(new Error('')), { success: false, error: 'Network error' }],
  ] as Array<[string, FakeAnswer, unknown]>)('create and remove %s', async (_name, answer, result) => {
    server.routes['POST /api/patch/create'] = answer;
    server.routes['POST /api/patch/remove'] = answer;
    await expect(createPatch('Main and city', [154.755, 453.5])).resolves.toEqual(result);
    await expect(removePatch('patch-1')).resolves.toEqual(result);
    expect(posted()).toEqual([
      ['POST /api/patch/create', { label: 'Main and city', frequencies: [154.755, 453.5] }],
      ['POST /api/patch/remove', { id: 'patch-1' }],
    ]);
    // The list changes only when the server announces it.
    expect(dispatchState.activePatches).toEqual([]);
  });

  const removed = () => link.delivered.filter(([name]) => name === 'removeListeningChannel').map(([, key]) => key);

  test.each([
    ['a patch with the joined channel takes its scanned members out of the scan list', ['155.1', '465.5'], [154.755, '155.100', 465.5, 453.5], [], ['155.1', '465.5', '453.5']],
    ['one whose other members are all unscanned sends nothing', ['155.1'], [154.755, 453.5], ['155.1'], []],
    ['one without the joined channel changes no scan', ['155.1'], [155.1, 453.5], ['155.1'], []],
  ])('%s', (_name, scanned, frequencies, left, sent) => {
    setDispatchState('scannedChannels', scanned);
    for (const key of scanned) core.rememberedListeningChannels.add(key);
    link.emit('patchCreated', { id: 'patch-1', label: 'Joined', frequencies });
    expect(dispatchState.activePatches).toEqual([{ id: 'patch-1', label: 'Joined', frequencies }]);
    expect([...dispatchState.scannedChannels]).toEqual(left);
    expect([...core.rememberedListeningChannels]).toEqual(left);
    expect(removed()).toEqual(sent);
  });

  test('a repeated announcement adds no second entry; a removal takes every entry with that id and restores no scan', () => {
    setDispatchState('scannedChannels', ['155.1']);
    link.emit('patchCreated', { id: 7, label: 'A', frequencies: [154.755, 155.1] });
    link.emit('patchCreated', { id: 7, label: 'A again', frequencies: [453.5] });
    link.emit('patchCreated', { id: 8, label: 'B', frequencies: [453.5, 465.5] });
    expect(dispatchState.activePatches.map((p) => p.label)).toEqual(['A', 'B']);
    link.emit('patchRemoved', { id: 7 });
    expect(dispatchState.activePatches.map((p) => p.id)).toEqual([8]);
    expect([...dispatchState.scannedChannels]).toEqual([]);
  });

  test('members that are no frequency are dropped, so talking state on every frequency is still classified', () => {
    let nested: unknown[] = [];
    for (let i = 0; i < 200_000; i++) nested = [nested];
    const hostile = { toString: 1 };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    link.emit('patchCreated', { id: 'p', label: 'Odd', frequencies: [154.755, hostile, nested, '155.1'] });
    link.emit('talkingState', { serverId: 31, frequency: 453.5, state: true });
    expect(dispatchState.activePatches).toEqual([{ id: 'p', label: 'Odd', frequencies: [154.755, '155.1'] }]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Skipping patchCreated frequencies: 2 members are neither a number nor a text');
    expect(console.error).not.toHaveBeenCalled();
  });

  test('a malformed announcement is ignored with a log line', () => {
    link.emit('patchCreated', { id: 'x', label: 'No list', frequencies: '154.755' });
    link.emit('patchRemoved', {});
    expect(dispatchState.activePatches).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Ignoring patchCreated: frequencies is not a list');
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Ignoring patchRemoved: no id');
  });
});

describe('the tone list', () => {
  test('offers the server tones by upper-case name without the console tones, and merges them into the engine', async () => {
    server.routes['GET /radio/dispatch/tones'] = { json: { alert_b: [], PTT: [], tx_end: [], Siren_Wail: [{ freq: 1, duration: 1 }], ALERT_B: [{ freq: 2, duration: 1 }] } };
    await fetchTones();
    expect(dispatchState.tones).toEqual([
      { id: 'ALERT_B', name: 'ALERT B' },
      { id: 'SIREN_WAIL', name: 'SIREN WAIL' },
    ]);
    expect(engine.mergeTones).toHaveBeenCalledWith('default', {
      ALERT_B: [{ freq: 2, duration: 1 }],
      PTT: [],
      TX_END: [],
      SIREN_WAIL: [{ freq: 1, duration: 1 }],
    });
  });

  test('without an engine one is made for the tones', async () => {
    fake.audio.engine = undefined;
    server.routes['GET /radio/dispatch/tones'] = { json: { ALERT_A: [] } };
    await fetchTones();
    await settle();
    const made = fake.audio.engine as FakeEngine | undefined;
    expect(made?.mergeTones).toHaveBeenCalledWith('default', { ALERT_A: [] });
  });

  test.each([
    ['a refused fetch', { status: 500, json: { ALERT_Z: [] } }, undefined],
    ['an answer that is not an object', { json: ['ALERT_Z'] }, '[dispatch] Ignoring the tone list: not an object'],
    ['an unreadable answer', { text: 'ALERT_Z' }, expect.stringContaining('[dispatch] Failed to fetch tones:')],
  ] as Array<[string, FakeAnswer, unknown]>)('%s leaves the list unchanged', async (_name, answer, logged) => {
    setDispatchState('tones', [{ id: 'ALERT_A', name: 'ALERT A' }]);
    server.routes['GET /radio/dispatch/tones'] = answer;
    await fetchTones();
    expect(dispatchState.tones).toEqual([{ id: 'ALERT_A', name: 'ALERT A' }]);
    expect(engine.mergeTones).not.toHaveBeenCalled();
    if (logged) expect(vi.mocked(console.warn).mock.calls.map(([first]) => first)).toContainEqual(logged);
  });
});

test('the broadcast dialog and the patch panel open and close', () => {
  openBroadcast('155.1');
  openPatchPanel();
  expect([dispatchState.broadcastOpen, dispatchState.broadcastTargetFreq, dispatchState.patchPanelOpen]).toEqual([true, '155.1', true]);
  closeBroadcast();
  closePatchPanel();
  expect([dispatchState.broadcastOpen, dispatchState.broadcastTargetFreq, dispatchState.patchPanelOpen]).toEqual([false, '', false]);
});
