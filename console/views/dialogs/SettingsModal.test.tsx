import { beforeEach, describe, expect, test, vi } from 'vitest';
import { expireSessionCookies, readCookie } from '../../core/cookies';
import { openSettings } from '../../core/actions/settings';
import { defaultSettings } from '../../core/records';
import { dispatchState, setDispatchState } from '../../core/state';
import { installFakePorts, type FakePorts } from '../../core/testing/fakePorts';
import { mount, settle } from '../kit/testing';
import { ThemeProvider } from '../theme/ThemeProvider';
import { consoleThemeConfig } from '../theme/themes';
import { SettingsModal } from './SettingsModal';

let fake: FakePorts;

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  expireSessionCookies();
});

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent?.trim() === name);
const captureButton = () => document.querySelector<HTMLButtonElement>('[data-capturing]')!;
const rootTheme = () => document.documentElement.getAttribute('data-theme');

async function openDialog() {
  mount(() => (
    <ThemeProvider config={consoleThemeConfig}>
      <SettingsModal />
    </ThemeProvider>
  ));
  await settle();
  openSettings();
  await settle();
  expect(dialog()).not.toBeNull();
}

function press(kind: 'key' | 'mouse', value: string | number, on: EventTarget = document.body) {
  const event =
    kind === 'key'
      ? new KeyboardEvent('keydown', { key: String(value), bubbles: true, cancelable: true })
      : new MouseEvent('mousedown', { button: Number(value), bubbles: true, cancelable: true });
  on.dispatchEvent(event);
  return event;
}

describe('push-to-talk capture', () => {
  test.each([
    ['a letter', 'key', 'g', { pttType: 'keyboard', pttKey: 'g' }, 'g'],
    ['a function key', 'key', 'F1', { pttType: 'keyboard', pttKey: 'F1' }, 'F1'],
    ['the space bar, kept as one blank', 'key', ' ', { pttType: 'keyboard', pttKey: ' ' }, ' '],
    ['the middle button', 'mouse', 1, { pttType: 'mouse', pttMouseButton: 2 }, 'Mouse 2'],
    ['the forward button', 'mouse', 4, { pttType: 'mouse', pttMouseButton: 5 }, 'Mouse 5'],
  ] as const)('%s is stored as the browser names it and shown in the key cap', async (_name, kind, value, stored, shown) => {
    await openDialog();
    captureButton().click();
    await settle();
    expect(captureButton().dataset.capturing).toBe('true');
    expect(captureButton().textContent).toBe('Press a key or mouse button…');
    const event = press(kind, value);
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(captureButton().dataset.capturing).toBe('false');
    expect(captureButton().querySelector('kbd')!.textContent).toBe(shown);
    // Nothing is applied before saving.
    expect(dispatchState.settings.pttKey).toBe('T');
    buttonNamed('Save Settings')!.click();
    await settle();
    expect(dispatchState.settings).toMatchObject(stored);
    expect(dispatchState.settingsOpen).toBe(false);
  });

  test('the first press ends the capture: a later key changes nothing', async () => {
    await openDialog();
    captureButton().click();
    press('key', 'x');
    const later = press('key', 'y');
    await settle();
    expect(later.defaultPrevented).toBe(false);
    expect(captureButton().querySelector('kbd')!.textContent).toBe('x');
  });

  test('a click on "Save Settings" while capturing stores mouse button 1 and saves', async () => {
    await openDialog();
    captureButton().click();
    await settle();
    const save = buttonNamed('Save Settings')!;
    press('mouse', 0, save);
    save.click();
    await settle();
    expect(dispatchState.settings).toMatchObject({ pttType: 'mouse', pttMouseButton: 1 });
    expect(dispatchState.settingsOpen).toBe(false);
  });

  test('the key cap shows the mouse binding of the settings', async () => {
    setDispatchState('settings', { pttType: 'mouse', pttMouseButton: 4 });
    await openDialog();
    expect(captureButton().querySelector('kbd')!.textContent).toBe('Mouse 4');
  });

  test('closing while capturing stops listening', async () => {
    await openDialog();
    captureButton().click();
    await settle();
    buttonNamed('Cancel')!.click();
    await settle();
    expect(press('key', 'q').defaultPrevented).toBe(false);
  });
});

describe('saving and closing', () => {
  test('a save without changes rewrites the callsign and sends the push-to-talk settings to the desktop host', async () => {
    const invoke = vi.fn(async () => null);
    fake.host.bridge = { core: { invoke }, event: { listen: async () => () => {} } };
    setDispatchState({ isDesktopApp: true, desktopEndpoint: 'http://radio.example:30120', callsign: 'Old' });
    setDispatchState('settings', { callsign: '2L-319', pttType: 'mouse', pttMouseButton: 3 });
    await openDialog();
    buttonNamed('Save Settings')!.click();
    await settle();
    expect(readCookie('dispatch_callsign')).toBe('2L-319');
    expect(dispatchState.callsign).toBe('2L-319');
    expect(invoke).toHaveBeenCalledWith('update_settings', {
      newSettings: {
        endpoint: 'http://radio.example:30120',
        ptt_key: 'T',
        ptt_type: 'mouse',
        ptt_mouse_button: 2,
        has_configured_endpoint: true,
      },
    });
    expect(JSON.parse(localStorage.getItem('dispatch_settings')!)).toEqual({
      ...defaultSettings,
      callsign: '2L-319',
      pttType: 'mouse',
      pttMouseButton: 3,
    });
  });

  test('every edited field reaches the settings with Save', async () => {
    await openDialog();
    const callsign = document.querySelector<HTMLInputElement>('input[placeholder="Your callsign"]')!;
    callsign.value = 'Unit 9';
    callsign.dispatchEvent(new Event('input', { bubbles: true }));
    const switches = [...document.querySelectorAll<HTMLElement>('[data-scope="switch"][data-part="control"]')];
    expect(switches).toHaveLength(2);
    for (const s of switches) {
      s.click();
      await settle();
    }
    expect(dispatchState.settings.transmissionLogEnabled).toBe(true);
    buttonNamed('Save Settings')!.click();
    await settle();
    expect(dispatchState.settings).toMatchObject({ callsign: 'Unit 9', transmissionLogEnabled: false, autoCollapseChannels: true });
  });

  test.each([
    ['Cancel', () => buttonNamed('Cancel')!.click()],
    ['Escape', () => dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['the close button', () => document.querySelector<HTMLButtonElement>('[role="dialog"] [data-part="close-trigger"]')!.click()],
    ['Logout', () => buttonNamed('Logout')!.click()],
  ])('%s drops the edits and puts the opening theme back', async (_name, close) => {
    setDispatchState('settings', 'theme', 'dark-blue');
    await openDialog();
    document.documentElement.setAttribute('data-theme', 'dark-blue');
    const callsign = document.querySelector<HTMLInputElement>('input[placeholder="Your callsign"]')!;
    callsign.value = 'Dropped';
    callsign.dispatchEvent(new Event('input', { bubbles: true }));
    // A previewed theme, as the theme choice applies it.
    const trigger = document.querySelector<HTMLButtonElement>('[data-scope="select"][data-part="trigger"]')!;
    trigger.click();
    await settle();
    const basic = [...document.querySelectorAll<HTMLElement>('[data-scope="select"][data-part="item"]')].find((i) => i.textContent === 'Basic')!;
    basic.click();
    await settle();
    expect(rootTheme()).toBe('basic');
    close();
    await settle();
    expect(dispatchState.settingsOpen).toBe(false);
    expect(rootTheme()).toBe('dark-blue');
    expect(localStorage.getItem('dispatch_theme')).toBe('dark-blue');
    expect(dispatchState.settings.callsign).toBe('');
    expect(dispatchState.settings.theme).toBe('dark-blue');
  });

  test('the theme choice is announced as "Theme", not by its value, and so is its list', async () => {
    await openDialog();
    const trigger = document.querySelector<HTMLButtonElement>('[data-scope="select"][data-part="trigger"]')!;
    trigger.click();
    await settle();
    const list = document.querySelector<HTMLElement>('[data-scope="select"][data-part="content"]')!;
    // The names that aria-labelledby gives, as the accessibility tree computes them.
    const name = (el: Element) =>
      (el.getAttribute('aria-labelledby') ?? '')
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent?.trim() ?? '')
        .join(' ');
    expect([name(trigger), name(list)]).toEqual(['Theme', 'Theme']);
  });

  test('the next opening starts from the settings again', async () => {
    await openDialog();
    const callsign = () => document.querySelector<HTMLInputElement>('input[placeholder="Your callsign"]')!;
    callsign().value = 'Dropped';
    callsign().dispatchEvent(new Event('input', { bubbles: true }));
    buttonNamed('Cancel')!.click();
    await settle();
    setDispatchState('settings', 'callsign', 'Kept');
    openSettings();
    await settle();
    expect(callsign().value).toBe('Kept');
  });
});

describe('the host rows', () => {
  test('in the desktop host: the endpoint, and "Change" leaves for the endpoint dialog', async () => {
    setDispatchState({ isDesktopApp: true, desktopEndpoint: '' });
    await openDialog();
    const endpoint = document.querySelector<HTMLInputElement>('#settings-endpoint')!;
    expect(endpoint.disabled).toBe(true);
    expect(endpoint.placeholder).toBe('Not configured');
    expect(document.body.textContent).not.toContain('Desktop App');
    buttonNamed('Change')!.click();
    await settle();
    expect(dispatchState).toMatchObject({ settingsOpen: false, endpointModalOpen: true, endpointModalIsFirstLaunch: false });
  });

  test('in a browser: the desktop application\'s download link', async () => {
    await openDialog();
    const link = [...document.querySelectorAll<HTMLAnchorElement>('[role="dialog"] a')].find((a) => a.textContent === 'Download')!;
    expect(link.href).toBe(`${window.location.origin}/radio/dispatch/installer`);
    expect(document.querySelector('#settings-endpoint')).toBeNull();
  });
});
