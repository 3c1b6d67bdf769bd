import { beforeEach, describe, expect, test, vi } from 'vitest';
import { openPatchPanel } from '../../core/actions/alerts';
import { startUpdate } from '../../core/actions/desktop';
import { startPtt, stopPtt } from '../../core/actions/ptt';
import { openSettings } from '../../core/actions/settings';
import type { DispatchState } from '../../core/records';
import { resetDispatchCore, setDispatchState } from '../../core/state';
import { mount } from '../kit/testing';
import { DispatchHeader } from './DispatchHeader';

vi.mock('../../core/actions/ptt', () => ({ startPtt: vi.fn(), stopPtt: vi.fn() }));
vi.mock('../../core/actions/desktop', () => ({ startUpdate: vi.fn() }));
vi.mock('../../core/actions/alerts', () => ({ openPatchPanel: vi.fn() }));
vi.mock('../../core/actions/settings', () => ({ openSettings: vi.fn() }));

function showHeader(state: Partial<DispatchState> = {}) {
  setDispatchState(state);
  const { root } = mount(() => <DispatchHeader />);
  const header = root.querySelector('header')!;
  return {
    header,
    button: (label: string) => header.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!,
    versionChip: () => header.querySelector<HTMLElement>('[data-version-chip]'),
    updateButton: () => header.querySelector<HTMLButtonElement>('[data-version-chip] button'),
    ptt: () => [...header.querySelectorAll('button')].find((b) => b.textContent === 'PTT')!,
  };
}

beforeEach(() => {
  resetDispatchCore();
  vi.clearAllMocks();
  // As the core does on a joined channel: a start keys unless something already has.
  vi.mocked(startPtt).mockImplementation(() => setDispatchState('pttActive', true));
  vi.mocked(stopPtt).mockImplementation(() => setDispatchState('pttActive', false));
});

describe('dispatch header', () => {
  test.each([
    ['connected', 'rgb(34, 197, 94)', 'Connected'],
    ['stale', 'rgb(234, 179, 8)', 'Stale'],
    ['disconnected', 'rgb(239, 68, 68)', 'Disconnected'],
  ] as const)('health %s: the dot and the status word in %s', (healthStatus, colour, word) => {
    const { header } = showHeader({ healthStatus });
    const dot = header.querySelector<HTMLElement>('[role="img"]')!;
    expect([dot.style.backgroundColor, dot.getAttribute('aria-label')]).toEqual([colour, `Connection: ${word}`]);
    const status = [...header.querySelectorAll('[data-header-counts] > span')].at(-1)!;
    expect(status.textContent).toBe(`Status: ${word}`);
    expect(status.querySelector<HTMLElement>('.font-bold')!.style.color).toBe(colour);
  });

  test('counts and callsign follow the store; the callsign chip only while there is one', () => {
    const { header } = showHeader({ userCount: 3, channelCount: 4, zoneCount: 2 });
    const counts = () => [...header.querySelectorAll('[data-header-counts] > span')].map((s) => s.textContent);
    expect(counts()).toEqual(['Users: 3', 'Channels: 4', 'Zones: 2', 'Status: Disconnected']);
    expect(header.textContent).not.toContain('2L-319');
    setDispatchState({ userCount: 5, callsign: '2L-319' });
    expect(counts()[0]).toBe('Users: 5');
    expect(header.textContent).toContain('2L-319');
  });

  test.each([
    ['', null],
    ['5.8', null],
    ['5.9', 'v5.8 ≠ v5.9'],
    ['5.8.0', 'v5.8 ≠ v5.8.0'],
  ])('server version "%s": version chip %s', (serverVersion, text) => {
    const { versionChip } = showHeader({ serverVersion });
    expect(versionChip()?.textContent ?? null).toBe(text);
    if (text) expect(versionChip()!.title).toBe(`Panel v5.8 / Server v${serverVersion} — consider updating`);
  });

  test('the update button shows in the desktop host only', () => {
    expect(showHeader({ serverVersion: '5.9' }).updateButton()).toBeNull();
    document.body.innerHTML = '';
    expect(showHeader({ serverVersion: '5.9', isDesktopApp: true }).updateButton()?.textContent).toBe('Update');
  });

  test.each([
    ['idle', 'Update', true, 'Download and install the latest version', 'bg-amber-400'],
    ['checking', 'Checking...', false, 'Download and install the latest version', 'cursor-wait'],
    ['downloading', 'Updating...', false, 'Downloading update...', 'cursor-wait'],
    ['ready', 'Restarting...', false, 'Restarting...', 'bg-green-500'],
    ['error', 'Retry', true, 'signature check failed', 'bg-red-500'],
  ] as const)('update %s: "%s", enabled %s, tooltip "%s"', (updateStatus, label, enabled, tooltip, look) => {
    const { updateButton } = showHeader({ serverVersion: '5.9', isDesktopApp: true, updateStatus, updateError: 'signature check failed' });
    const button = updateButton()!;
    expect([button.textContent, !button.disabled, button.title]).toEqual([label, enabled, tooltip]);
    expect(button.className).toContain(look);
    button.click();
    expect(startUpdate).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  test.each([
    [false, false, true],
    [false, true, false],
    [true, false, false],
  ])('microphone chip (desktop host %s, microphone ready %s): shown %s', (isDesktopApp, micReady, shown) => {
    const { header } = showHeader({ isDesktopApp, micReady });
    const chip = header.querySelector<HTMLElement>('[data-mic-chip]');
    expect(chip !== null).toBe(shown);
    if (!chip) return;
    expect(chip.textContent).toBe('Mic denied — Get Desktop App or edit Chrome flags');
    const [desktop, flags] = [...chip.querySelectorAll('a')];
    expect([desktop.getAttribute('href'), desktop.target]).toEqual([`${window.location.origin}/radio/dispatch/installer`, '']);
    expect([flags.target, flags.rel]).toEqual(['_blank', 'noopener noreferrer']);
  });

  test.each([
    ['LISTENING', 'bg-[#22c55e]'],
    ['TRANSMITTING', 'bg-[#ef4444]'],
    ['MUTED', 'border-[var(--bg-hover)]'],
  ] as const)('voice %s', (voiceStatus, look) => {
    const chip = showHeader({ voiceStatus }).header.querySelector<HTMLElement>('[data-voice-status]')!;
    expect(chip.textContent).toBe(voiceStatus);
    expect(chip.className).toContain(look);
  });

  test('patches: the badge counts active patches and goes with the last one; the buttons open their dialogs', () => {
    const { button } = showHeader({ activePatches: [{ id: 1, label: 'a', frequencies: [] }, { id: 2, label: 'b', frequencies: [] }] });
    const badge = () => button('Frequency Patches').querySelector('[data-patch-count]')?.textContent ?? null;
    expect(badge()).toBe('2');
    setDispatchState('activePatches', []);
    expect(badge()).toBeNull();
    button('Frequency Patches').click();
    button('Settings').click();
    expect([vi.mocked(openPatchPanel).mock.calls.length, vi.mocked(openSettings).mock.calls.length]).toEqual([1, 1]);
  });

  test.each([
    [{ pttType: 'keyboard', pttKey: 'T' }, 'T'],
    [{ pttType: 'mouse', pttKey: 'T', pttMouseButton: 4 }, 'Mouse 4'],
  ] as const)('push-to-talk tooltip names the input: %s', (settings, input) => {
    setDispatchState('settings', settings);
    expect(showHeader().ptt().title).toBe(`Push to Talk — hold to transmit on current channel (key: ${input})`);
  });

  test('push-to-talk: press, release and sliding off; touch marks the page, a lifted or cancelled touch releases; Space held keys once; the pulse while keyed', () => {
    const ptt = showHeader().ptt();
    const counts = () => [vi.mocked(startPtt).mock.calls.length, vi.mocked(stopPtt).mock.calls.length];
    ptt.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    ptt.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    ptt.dispatchEvent(new MouseEvent('mouseleave'));
    expect(counts()).toEqual([1, 1]);
    ptt.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    ptt.dispatchEvent(new MouseEvent('mouseleave'));
    expect(counts()).toEqual([2, 2]);

    for (const [ending, stops] of [['touchend', 3], ['touchcancel', 4]] as const) {
      const touch = new Event('touchstart', { bubbles: true, cancelable: true });
      ptt.dispatchEvent(touch);
      expect([touch.defaultPrevented, document.body.classList.contains('ptt-active-mobile')]).toEqual([true, true]);
      ptt.dispatchEvent(new Event(ending, { bubbles: true, cancelable: true }));
      expect(document.body.classList.contains('ptt-active-mobile')).toBe(false);
      expect(counts()).toEqual([stops, stops]);
    }

    for (const repeat of [false, true, true]) ptt.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', repeat, bubbles: true, cancelable: true }));
    ptt.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', bubbles: true }));
    expect(counts()).toEqual([5, 5]);

    expect(ptt.className).not.toContain('ptt-transmitting');
    setDispatchState('pttActive', true);
    expect(ptt.className).toContain('ptt-transmitting');
    expect(ptt.className).toContain('bg-[#ef4444]');
  });

  const releases: Array<[string, () => Event]> = [
    ['mouse up', () => new MouseEvent('mouseup', { bubbles: true })],
    ['the pointer leaving', () => new MouseEvent('mouseleave')],
    ['touch end', () => new Event('touchend', { bubbles: true, cancelable: true })],
    ['touch cancel', () => new Event('touchcancel', { bubbles: true })],
    ['Space up', () => new KeyboardEvent('keyup', { key: ' ', bubbles: true })],
    ['losing the focus', () => new FocusEvent('blur')],
  ];

  test.each(releases)('push-to-talk keyed elsewhere (the push-to-talk key, a mouse button) is not ended by the button: %s', (_, release) => {
    const ptt = showHeader().ptt();
    setDispatchState('pttActive', true);
    // A press of the button meanwhile does not make the transmission its own either.
    ptt.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    ptt.dispatchEvent(release());
    expect(stopPtt).not.toHaveBeenCalled();
  });

  test('push-to-talk held by Space on the button: the pointer leaving it does not end it, losing the focus does', () => {
    const ptt = showHeader().ptt();
    ptt.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true }));
    ptt.dispatchEvent(new MouseEvent('mouseleave'));
    ptt.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    expect(stopPtt).not.toHaveBeenCalled();
    ptt.dispatchEvent(new FocusEvent('blur'));
    expect(stopPtt).toHaveBeenCalledTimes(1);
  });
});
