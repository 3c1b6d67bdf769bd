import { beforeEach, describe, expect, test, vi } from 'vitest';
import { expireSessionCookies, writeCookie } from '../cookies';
import { defaultSettings } from '../records';
import { loadSettings, updateSettings } from './settings';
import { dispatchState, resetDispatchCore, setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';

let fake: FakePorts;

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  expireSessionCookies();
  vi.restoreAllMocks();
});

describe('loadSettings', () => {
  test.each([
    ['not JSON', '{theme: basic'],
    ['a JSON list', '["basic"]'],
    ['a JSON text', '"basic"'],
    ['JSON null', 'null'],
  ])('a stored value that is %s keeps the defaults and says why', (_, text) => {
    localStorage.setItem('dispatch_settings', text);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    loadSettings();
    expect({ ...dispatchState.settings }).toEqual({ ...defaultSettings });
    expect(warn.mock.calls[0][0]).toContain('[dispatch] Ignoring stored settings');
  });

  test('web storage that throws on read leaves the defaults (the folding state too) and says why', () => {
    localStorage.setItem('dispatch_settings', JSON.stringify({ theme: 'basic' }));
    localStorage.setItem('dispatch_collapse', JSON.stringify({ txLog: true }));
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => loadSettings()).not.toThrow();
    expect({ ...dispatchState.settings }).toEqual({ ...defaultSettings });
    expect(dispatchState.transmissionLogCollapsed).toBe(false);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[dispatch] Web storage cannot be read; dispatch_settings starts from the defaults:',
      '[dispatch] Web storage cannot be read; dispatch_collapse starts from the defaults:',
    ]);
  });

  test('a stored theme and an unknown key merge over the defaults and are written back', () => {
    localStorage.setItem('dispatch_settings', JSON.stringify({ theme: 'basic', panelWidth: 300 }));
    loadSettings();
    expect(dispatchState.settings).toEqual({ ...defaultSettings, theme: 'basic', panelWidth: 300 });
    updateSettings({ transmissionLogFilter: 'current' });
    const written = JSON.parse(localStorage.getItem('dispatch_settings')!);
    expect(Object.keys(written)).toEqual([...Object.keys(defaultSettings), 'panelWidth']);
    expect(written).toMatchObject({ theme: 'basic', panelWidth: 300, transmissionLogFilter: 'current' });
  });

  test.each([
    ['stored callsign fills an empty store', 'A-1', undefined, '', 'A-1'],
    ['stored callsign does not replace the store', 'A-1', undefined, 'B-2', 'B-2'],
    ['cookie fills when nothing is stored', undefined, 'C 3 Ü', '', 'C 3 Ü'],
    ['stored callsign wins over the cookie', 'A-1', 'C-3', '', 'A-1'],
  ])('%s', (_, stored, cookie, inStore, expected) => {
    if (stored !== undefined) localStorage.setItem('dispatch_settings', JSON.stringify({ callsign: stored }));
    if (cookie !== undefined) writeCookie('dispatch_callsign', cookie);
    setDispatchState('callsign', inStore);
    loadSettings();
    expect(dispatchState.callsign).toBe(expected);
  });

  test('the stored log column fold is restored; a broken collapse record is ignored', () => {
    localStorage.setItem('dispatch_collapse', JSON.stringify({ txLog: true }));
    loadSettings();
    expect(dispatchState.transmissionLogCollapsed).toBe(true);
    resetDispatchCore();
    localStorage.setItem('dispatch_collapse', '{broken');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    loadSettings();
    expect(dispatchState.transmissionLogCollapsed).toBe(false);
  });
});

describe('updateSettings', () => {
  test('a callsign change reaches the store and the cookie, even when empty', () => {
    updateSettings({ callsign: 'Ünit 9' });
    expect(dispatchState.callsign).toBe('Ünit 9');
    expect(document.cookie).toContain('dispatch_callsign=%C3%9Cnit%209');
    updateSettings({ callsign: '' });
    expect(dispatchState.callsign).toBe('');
  });

  test.each([
    ['the log filter alone', { transmissionLogFilter: 'current' as const }, false, false],
    ['a push-to-talk key', { pttKey: 'G' }, true, false],
    ['the whole record', { ...defaultSettings }, true, true],
  ])('%s reaches the host: %o, rewrites the callsign cookie: %o', async (_, partial, host, cookie) => {
    const invoke = vi.fn(async () => null);
    fake.host.bridge = { core: { invoke }, event: { listen: vi.fn() } };
    setDispatchState('isDesktopApp', true);
    document.cookie = 'dispatch_callsign=untouched; Path=/';
    updateSettings(partial);
    await Promise.resolve();
    expect(invoke.mock.calls.some((c: unknown[]) => c[0] === 'update_settings')).toBe(host);
    expect(document.cookie.includes('dispatch_callsign=untouched')).toBe(!cookie);
  });

  test.each([
    ['a lone high surrogate', 'Unit \ud800'],
    ['a lone low surrogate', '\udc00'],
  ])('a callsign with %s is refused with a line; the rest of the change is taken', (_, callsign) => {
    setDispatchState('callsign', 'Before');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => updateSettings({ callsign, theme: 'basic' })).not.toThrow();
    expect([dispatchState.callsign, dispatchState.settings.callsign, dispatchState.settings.theme]).toEqual(['Before', '', 'basic']);
    expect(warn).toHaveBeenCalledWith('[dispatch] Refusing the callsign of a settings change: it holds a character that cannot be stored');
    expect(JSON.parse(localStorage.getItem('dispatch_settings')!).theme).toBe('basic');
  });

  test('a stored callsign with a lone surrogate is refused when the settings load', () => {
    localStorage.setItem('dispatch_settings', '{"callsign":"\\ud800","theme":"basic"}');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    loadSettings();
    expect([dispatchState.callsign, dispatchState.settings.callsign, dispatchState.settings.theme]).toEqual(['', '', 'basic']);
    expect(warn).toHaveBeenCalledWith('[dispatch] Refusing the callsign of the stored settings: it holds a character that cannot be stored');
  });

  test('a refused storage write keeps the store change', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    updateSettings({ theme: 'dark-blue' });
    expect(dispatchState.settings.theme).toBe('dark-blue');
  });
});
