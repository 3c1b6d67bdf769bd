import { beforeEach, describe, expect, test, vi } from 'vitest';
import { pushDesktopSettings, swapMiddleAndRight } from '../hostSettings';
import { dispatchState, setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { loadDesktopSettings } from './desktop';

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
