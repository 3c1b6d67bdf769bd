import { beforeEach, describe, expect, test, vi } from 'vitest';
import { pushDesktopSettings, swapMiddleAndRight } from '../hostSettings';
import { dispatchState, setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { loadDesktopSettings, startUpdate } from './desktop';

let fake: FakePorts;

function installHost(getSettings: () => Promise<unknown>) {
  const invoke = vi.fn((command: string, _args?: Record<string, unknown>) => (command === 'get_settings' ? getSettings() : Promise.resolve(null)));
  fake.host.bridge = { core: { invoke }, event: { listen: vi.fn() } };
  setDispatchState('isDesktopApp', true);
  return invoke;
}

beforeEach(() => {
  fake = installFakePorts();
});

describe('mouse-button numbering between console and host', () => {
  test.each([
    [0, 0],
    [1, 1],
    [2, 3],
    [3, 2],
    [4, 4],
    [5, 5],
  ])('%i <-> %i', (a, b) => {
    expect(swapMiddleAndRight(a)).toBe(b);
    expect(swapMiddleAndRight(b)).toBe(a);
  });
});

describe('loadDesktopSettings', () => {
  test('the first launch takes the default endpoint and opens the endpoint dialog', async () => {
    installHost(async () => ({ endpoint: ' http://10.0.0.1:30120 ', ptt_key: 'F1', ptt_type: 'mouse', ptt_mouse_button: 3, has_configured_endpoint: false }));
    await loadDesktopSettings();
    expect(dispatchState.desktopEndpoint).toBe('http://10.0.0.1:30120');
    expect([dispatchState.settings.pttKey, dispatchState.settings.pttType, dispatchState.settings.pttMouseButton]).toEqual(['F1', 'mouse', 2]);
    expect([dispatchState.endpointModalOpen, dispatchState.endpointModalIsFirstLaunch]).toEqual([true, true]);
  });

  test('values of the wrong kind leave the console settings as they were', async () => {
    installHost(async () => ({ endpoint: 5, ptt_key: '', ptt_type: '', ptt_mouse_button: '3', has_configured_endpoint: true }));
    await loadDesktopSettings();
    expect(dispatchState.settings).toMatchObject({ pttKey: 'T', pttType: 'keyboard', pttMouseButton: 1 });
    expect(dispatchState.endpointModalOpen).toBe(true);
  });

  test('a rejected call opens the endpoint dialog as first launch', async () => {
    installHost(() => Promise.reject(new Error('store locked')));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await loadDesktopSettings();
    expect([dispatchState.endpointModalOpen, dispatchState.endpointModalIsFirstLaunch]).toEqual([true, true]);
  });

  test('settings are pushed with host numbering and members in order', async () => {
    const invoke = installHost(async () => ({}));
    setDispatchState({ desktopEndpoint: 'http://srv' });
    setDispatchState('settings', { pttKey: 'G', pttType: 'mouse', pttMouseButton: 3 });
    await pushDesktopSettings();
    const args = invoke.mock.calls.find((c) => c[0] === 'update_settings')![1] as unknown as { newSettings: Record<string, unknown> };
    expect(Object.entries(args.newSettings)).toEqual([
      ['endpoint', 'http://srv'],
      ['ptt_key', 'G'],
      ['ptt_type', 'mouse'],
      ['ptt_mouse_button', 2],
      ['has_configured_endpoint', true],
    ]);
  });
});

type Progress = { chunk: unknown; content_length: unknown } | null;

/** A host whose check reports `progress` while it runs, then answers with `answer`. */
function installUpdatingHost(progress: Progress[], answer: () => Promise<unknown>) {
  const handlers = new Set<(event: { payload: unknown }) => void>();
  const seenAtCheck: Array<{ status: string; subscriptions: number; endpoint: unknown }> = [];
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    if (command !== 'check_for_update') return null;
    seenAtCheck.push({ status: dispatchState.updateStatus, subscriptions: handlers.size, endpoint: args?.endpoint });
    for (const payload of progress) handlers.forEach((handler) => handler({ payload }));
    return answer();
  });
  const listen = vi.fn(async (name: string, handler: (event: { payload: unknown }) => void) => {
    expect(name).toBe('update-progress');
    handlers.add(handler);
    return () => void handlers.delete(handler);
  });
  fake.host.bridge = { core: { invoke }, event: { listen } };
  setDispatchState({ isDesktopApp: true, desktopEndpoint: 'http://10.0.0.9:30120' });
  return { invoke, listen, handlers, seenAtCheck };
}

const updateState = () => [dispatchState.updateStatus, dispatchState.updateProgress, dispatchState.updateError];

describe('startUpdate', () => {
  test.each([
    ['progress to 100 and an installed update', [{ chunk: 300, content_length: 1000 }, { chunk: 700, content_length: 1000 }], { updated: true, version: '5.9.0' }, ['ready', 100, '']],
    ['rounded progress, no update published', [{ chunk: 1, content_length: 3 }], { updated: false }, ['idle', 33, '']],
    ['no total in any event leaves the progress at 0', [{ chunk: 500, content_length: 0 }, { chunk: 500, content_length: 0 }], { updated: true }, ['ready', 0, '']],
    ['a total announced late counts the bytes before it', [{ chunk: 250, content_length: 0 }, { chunk: 250, content_length: 1000 }], { updated: true }, ['ready', 50, '']],
    ['malformed events are ignored', [null, { chunk: '5', content_length: 10 }, { chunk: 5, content_length: 10 }], { updated: true }, ['ready', 50, '']],
  ])('%s', async (_, progress, answer, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = installUpdatingHost(progress, async () => answer);
    await startUpdate();
    expect(updateState()).toEqual(expected);
    expect(host.seenAtCheck).toEqual([{ status: 'downloading', subscriptions: 1, endpoint: 'http://10.0.0.9:30120' }]);
    expect(host.handlers.size).toBe(0);
    expect(warn.mock.calls.some((c) => String(c[0]).includes('malformed update-progress'))).toBe(progress.some((p) => typeof p?.chunk !== 'number'));
  });

  test('a refused check shows its text, and a retry starts from checking with one subscription', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    let fail = true;
    const host = installUpdatingHost([{ chunk: 10, content_length: 20 }], async () => {
      if (fail) throw 'Download request failed with status: 404 Not Found';
      return { updated: true };
    });
    await startUpdate();
    expect(updateState()).toEqual(['error', 50, 'Download request failed with status: 404 Not Found']);
    expect(host.handlers.size).toBe(0);
    fail = false;
    await startUpdate();
    expect(updateState()).toEqual(['ready', 50, '']);
    expect(host.seenAtCheck.map((s) => s.subscriptions)).toEqual([1, 1]);
    expect(host.handlers.size).toBe(0);
  });

  test('a subscription the host refuses ends the run in the error state without a check', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = installUpdatingHost([], async () => ({ updated: true }));
    host.listen.mockRejectedValueOnce(new Error('event plugin unavailable'));
    await startUpdate();
    expect(updateState()).toEqual(['error', 0, 'event plugin unavailable']);
    expect(host.invoke).not.toHaveBeenCalledWith('check_for_update', expect.anything());
  });

  test('a bridge without events checks while the status reads checking', async () => {
    const host = installUpdatingHost([], async () => ({ updated: false }));
    (fake.host.bridge as { event?: unknown }).event = undefined;
    setDispatchState('desktopEndpoint', '');
    await startUpdate();
    expect(host.seenAtCheck).toEqual([{ status: 'checking', subscriptions: 0, endpoint: window.location.origin }]);
    expect(updateState()).toEqual(['idle', 0, '']);
  });

  test('outside the desktop host nothing happens', async () => {
    const host = installUpdatingHost([], async () => ({ updated: true }));
    setDispatchState('isDesktopApp', false);
    await startUpdate();
    expect(host.invoke).not.toHaveBeenCalled();
    expect(updateState()).toEqual(['idle', 0, '']);
  });
});
