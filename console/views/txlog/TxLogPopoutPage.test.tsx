import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { mount, settle } from '../kit/testing';
import { transmission } from '../testing/transmissions';
import { TxLogPopoutPage } from './TxLogPopoutPage';
import { txlogChannelName } from './txlogChannel';

// Plays the main page.
let main: BroadcastChannel;
let received: Array<{ type: string; payload?: unknown }>;

beforeEach(() => {
  received = [];
  main = new BroadcastChannel(txlogChannelName);
  main.onmessage = (event) => received.push(event.data);
  document.documentElement.removeAttribute('data-theme');
});

afterEach(() => main.close());

const entries = () => [...document.querySelectorAll<HTMLElement>('[data-txlog-entry]')];
const liveBadge = () => document.querySelector('[data-txlog-live-badge]')?.textContent ?? '';
const text = () => document.body.textContent ?? '';

async function openPage() {
  const view = mount(() => <TxLogPopoutPage />);
  await vi.waitFor(() => expect(received).toContainEqual({ type: 'popout-ready' }));
  return view;
}

async function sync(payload: unknown) {
  main.postMessage({ type: 'sync', payload });
  await new Promise((r) => setTimeout(r, 20));
  await settle();
}

const records = [
  transmission({ speakerName: 'A', frequency: '154.755', endTime: undefined }),
  transmission({ speakerName: 'B', frequency: '155.1', channelName: 'Tac 2', endTime: undefined }),
  transmission({ speakerName: 'C', frequency: '460' }),
];

describe('TxLogPopoutPage', () => {
  test('waits for the main page, then shows the whole synced log and counts every live record', async () => {
    await openPage();
    expect(text()).toContain('Waiting for transmissions...');
    await sync({ transmissions: records, currentChannel: '154.755', theme: 'basic' });
    expect(entries().map((e) => e.querySelector('.font-bold')?.textContent)).toEqual(['A', 'B', 'C']);
    expect(liveBadge()).toBe('2 live');
    expect(document.documentElement.getAttribute('data-theme')).toBe('basic');
    // No filter bar here, whatever the settings say.
    expect(document.querySelector('button[title="Show current channel only"]')).toBeNull();
  });

  test('each sync replaces the list; an empty theme leaves the theme as it is', async () => {
    await openPage();
    await sync({ transmissions: records, currentChannel: '154.755', theme: 'dark-blue' });
    await sync({ transmissions: [records[2]], currentChannel: '460', theme: '' });
    expect(entries()).toHaveLength(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark-blue');
  });

  test('Join asks the main page to join; the entry of the synced channel has no Join', async () => {
    await openPage();
    await sync({ transmissions: records, currentChannel: '154.755', theme: 'dark' });
    expect(entries()[0]!.querySelector('button')).toBeNull();
    document.querySelector<HTMLButtonElement>('button[title="Join Tac 2"]')!.click();
    await vi.waitFor(() => expect(received).toContainEqual({ type: 'join-channel', payload: { frequency: '155.1' } }));
    await sync({ transmissions: records, currentChannel: '155.1', theme: 'dark' });
    expect(document.querySelector('button[title="Join Tac 2"]')).toBeNull();
  });

  test('Clear log empties only this copy until the next sync', async () => {
    await openPage();
    await sync({ transmissions: records, currentChannel: '', theme: 'dark' });
    document.querySelector<HTMLButtonElement>('button[title="Clear log"]')!.click();
    await settle();
    expect(entries()).toHaveLength(0);
    expect(text()).toContain('Waiting for transmissions...');
    expect(received.filter((m) => m.type !== 'popout-ready')).toEqual([]);
    await sync({ transmissions: records, currentChannel: '', theme: 'dark' });
    expect(entries()).toHaveLength(3);
  });

  test('tells the main page when the window unloads', async () => {
    await openPage();
    window.dispatchEvent(new Event('beforeunload'));
    await vi.waitFor(() => expect(received).toContainEqual({ type: 'popout-closed' }));
  });

  test.each([
    ['a payload that is no object', 'sync me', 'the payload is not an object'],
    ['no list of transmissions', { transmissions: 'none', currentChannel: '' }, 'transmissions is not a list'],
    ['a record without a start', { transmissions: [{ ...records[0], startTime: 'now' }], currentChannel: '' }, 'transmission 0 is not a transmission record'],
    ['no current channel', { transmissions: [] }, 'currentChannel is not a text'],
  ])('a sync with %s is ignored with a log line and keeps the list', async (_name, payload, reason) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await openPage();
    await sync({ transmissions: records, currentChannel: '', theme: 'dark' });
    await sync(payload);
    expect(warn).toHaveBeenCalledWith(`[txlog] Ignoring a sync message: ${reason}`);
    expect(entries()).toHaveLength(3);
    warn.mockRestore();
  });

  test('messages of other types are ignored', async () => {
    await openPage();
    main.postMessage({ type: 'popout-ready' });
    main.postMessage('sync');
    main.postMessage({ type: 'join-channel', payload: { frequency: '1' } });
    await sync({ transmissions: [records[0]], currentChannel: '', theme: 'dark' });
    expect(entries()).toHaveLength(1);
  });

  test('a live duration ticks on the page\'s own clock', async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000, toFake: ['Date', 'setInterval', 'clearInterval'] });
    try {
      const mountedAt = Date.now();
      await openPage();
      await sync({ transmissions: [transmission({ startTime: mountedAt - 4000, endTime: undefined })], currentChannel: '', theme: '' });
      const duration = () => document.querySelector('[data-txlog-duration]')?.textContent;
      expect(duration()).toBe('4s');
      vi.advanceTimersByTime(2000);
      expect(duration()).toBe('6s');
    } finally {
      vi.useRealTimers();
    }
  });
});
