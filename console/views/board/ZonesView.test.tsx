import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setDispatchState } from '../../core/state';
import { mount } from '../kit/testing';
import { channel, showBoard, user, zone } from '../testing/board';
import { ZonesView } from './ZonesView';

beforeEach(() => showBoard([]));

const columns = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>('.zone-column')];
// The transmission log's column: the region named for it.
const logPanel = 'section[aria-label="TX Log"]';

describe('zones board', () => {
  test.each([true, false])('with no zones only the "No zones configured" card shows (transmission log %s)', (logEnabled) => {
    setDispatchState('settings', 'transmissionLogEnabled', logEnabled);
    const { root } = mount(() => <ZonesView />);
    expect(root.textContent).toBe('No zones configured — add zones in your config.lua or via the in-game admin panel.');
    expect(root.querySelector('code')?.textContent).toBe('config.lua');
    expect(root.querySelector(logPanel)).toBeNull();
  });

  test('the transmission log comes first while enabled, then one column per zone in store order', () => {
    showBoard([zone('b', [channel('1')]), zone('a', [channel('2')])]);
    const { root } = mount(() => <ZonesView />);
    const board = root.querySelector('.zones-board')!;
    expect([...board.children].map((c) => (c as HTMLElement).dataset.zoneId ?? (c.matches(logPanel) ? 'log' : '?'))).toEqual(['log', 'b', 'a']);
    setDispatchState('settings', 'transmissionLogEnabled', false);
    expect([...board.children].map((c) => (c as HTMLElement).dataset.zoneId)).toEqual(['b', 'a']);
    expect(columns(root).map((c) => c.className.includes('border-r'))).toEqual([true, false]);
  });

  test('columns past the first windowful get their cards one task after another, in board order', async () => {
    const zones = Array.from({ length: 7 }, (_, i) => zone(`z${i}`, [channel(`15${i}`)]));
    showBoard(zones);
    const { root } = mount(() => <ZonesView />);
    const built = () => columns(root).map((c) => c.querySelectorAll('.channel-card').length);
    // jsdom's window is 1024 px wide: three columns of 350 px show, and one more is built with them.
    expect(built()).toEqual([1, 1, 1, 1, 0, 0, 0]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(built()).toEqual([1, 1, 1, 1, 1, 0, 0]);
    await vi.waitFor(() => expect(built()).toEqual([1, 1, 1, 1, 1, 1, 1]));
  });
});

describe('zone column', () => {
  test('header: name, users over all channels as "active", and the NAC identifiers or "None"', () => {
    showBoard([
      zone('county', [channel('1', [user(7), user(12)]), channel('2', [user(31)])], { name: 'County', nacIds: ['141', '142'] }),
      zone('city', [channel('3')], { name: 'City' }),
    ]);
    const { root } = mount(() => <ZonesView />);
    const [county, city] = columns(root).map((c) => c.querySelector('button[aria-expanded="true"]')!.textContent);
    expect(county).toBe('▼County3 activeNAC IDs: 141, 142');
    expect(city).toBe('▼City0 activeNAC IDs: None');
  });

  test('folded it is a strip with the vertical name and count, a pulsing dot while anyone in the zone transmits; pressing it unfolds', () => {
    showBoard([zone('county', [channel('1', [user(7)]), channel('2', [user(12)])], { name: 'County', collapsed: true })]);
    const { root } = mount(() => <ZonesView />);
    const [column] = columns(root);
    const strip = () => column.querySelector<HTMLButtonElement>('button[aria-expanded="false"]')!;
    expect([strip().textContent, column.querySelector('.channel-card')]).toEqual(['County2 active', null]);
    expect(strip().querySelector('.animate-pulse')).toBeNull();
    setDispatchState('zones', 0, 'channels', 1, 'users', 0, 'transmitting', true);
    expect(strip().querySelector('.animate-pulse')).not.toBeNull();
    expect(strip().className).toContain('bg-[var(--accent-raw)]/10');
    expect(column.className).toContain('w-[120px]');
    strip().click();
    expect(column.dataset.collapsed).toBe('false');
    expect(column.querySelectorAll('.channel-card')).toHaveLength(2);
    expect(JSON.parse(localStorage.getItem('dispatch_collapse')!).zones).toEqual({ county: false });
  });
});
