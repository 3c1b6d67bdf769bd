import { afterEach, beforeEach, describe, expect, test, vi, type Mock } from 'vitest';
import { createSignal, Show } from 'solid-js';
import { dispatchState, setDispatchState } from '../../core/state';
import { installFakePorts, type FakePorts } from '../../core/testing/fakePorts';
import { mount, settle } from '../kit/testing';
import { transmission } from '../testing/transmissions';
import { TxLogPanel } from './TxLogPanel';
import { txlogChannelName } from './txlogChannel';

let fake: FakePorts;
let invoke: Mock<(command: string, args?: Record<string, unknown>) => Promise<unknown>>;
let peer: BroadcastChannel;
let received: Array<{ type: string; payload?: unknown }>;

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  invoke = vi.fn(async () => null as unknown);
  fake.host.bridge = { core: { invoke }, event: { listen: async () => () => {} } };
  setDispatchState('isDesktopApp', true);
  // Plays the host's TX-log window page.
  received = [];
  peer = new BroadcastChannel(txlogChannelName);
  peer.onmessage = (event) => received.push(event.data);
});

afterEach(() => peer.close());

const popOutButton = () => document.querySelector<HTMLButtonElement>('button[title="Pop out TX Log"]');
const columnShown = () => document.querySelector('[data-txlog-panel]') !== null;
const syncs = () => received.filter((m) => m.type === 'sync').map((m) => m.payload as Record<string, unknown>);
const lastSync = () => syncs()[syncs().length - 1];

async function popOut() {
  mount(() => <TxLogPanel />);
  await settle();
  popOutButton()!.click();
  await settle();
}

describe('the TX-log window of the desktop host', () => {
  test('asks the host for the window, hides the column and sends the log at once', async () => {
    const live = transmission({ speakerName: 'Officer Reyes', endTime: undefined });
    setDispatchState({ transmissions: [live], currentChannel: '154.755' });
    await popOut();
    expect(invoke).toHaveBeenCalledWith('show_txlog_popout');
    expect(columnShown()).toBe(false);
    await vi.waitFor(() => expect(syncs()).toHaveLength(1));
    expect(lastSync()).toEqual({ transmissions: [{ ...live }], currentChannel: '154.755', theme: 'dark' });
  });

  test('follows new records, record changes, the joined channel and the theme; answers each ready page', async () => {
    await popOut();
    await vi.waitFor(() => expect(syncs()).toHaveLength(1));
    const record = transmission({ endTime: undefined });
    const changes: Array<[string, () => void, (sync: Record<string, unknown>) => unknown, unknown]> = [
      ['a new record', () => setDispatchState('transmissions', [record]), (s) => (s.transmissions as unknown[]).length, 1],
      ['the record ends', () => setDispatchState('transmissions', 0, 'endTime', 42), (s) => (s.transmissions as Array<{ endTime?: number }>)[0]!.endTime, 42],
      ['a joined channel', () => setDispatchState('currentChannel', '155.1'), (s) => s.currentChannel, '155.1'],
      ['the theme', () => setDispatchState('settings', 'theme', 'basic'), (s) => s.theme, 'basic'],
      ['the log cleared', () => setDispatchState('transmissions', []), (s) => s.transmissions, []],
      ['a page that says it is ready', () => peer.postMessage({ type: 'popout-ready' }), (s) => s.theme, 'basic'],
    ];
    for (const [name, change, read, expected] of changes) {
      const before = syncs().length;
      change();
      await vi.waitFor(() => expect(syncs().length, name).toBe(before + 1));
      expect(read(lastSync()!), name).toEqual(expected);
    }
  });

  test('joins for the window, and ignores a join without a frequency with a log line', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await popOut();
    peer.postMessage({ type: 'join-channel', payload: {} });
    peer.postMessage({ type: 'join-channel', payload: { frequency: '155.1' } });
    await vi.waitFor(() => expect(dispatchState.currentChannel).toBe('155.1'));
    expect(warn).toHaveBeenCalledWith('[txlog] Ignoring a join request without a frequency');
  });

  test('a closed window brings the column back; leaving the popout hides the window', async () => {
    await popOut();
    peer.postMessage({ type: 'popout-closed' });
    await vi.waitFor(() => expect(columnShown()).toBe(true));
    expect(invoke).toHaveBeenCalledWith('hide_txlog_popout');
    // A closed channel sends nothing more.
    const before = received.length;
    setDispatchState('currentChannel', '453.5');
    await settle();
    await new Promise((r) => setTimeout(r, 20));
    expect(received).toHaveLength(before);
  });

  test('a refused window brings the column back at once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    invoke.mockImplementation(async (command: string) => {
      if (command === 'show_txlog_popout') throw 'main window not found';
      return null;
    });
    await popOut();
    await vi.waitFor(() => expect(columnShown()).toBe(true));
    expect(warn).toHaveBeenCalledWith('[txlog] The TX-log window could not be opened:', 'main window not found');
  });

  test('switching the log off while popped out closes the window; a failing close is ignored', async () => {
    invoke.mockImplementation(async (command: string) => {
      if (command === 'hide_txlog_popout') throw 'no window';
      return null;
    });
    const [enabled, setEnabled] = createSignal(true);
    mount(() => (
      <Show when={enabled()}>
        <TxLogPanel />
      </Show>
    ));
    await settle();
    popOutButton()!.click();
    await settle();
    setEnabled(false);
    await settle();
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['show_txlog_popout', 'hide_txlog_popout']);
  });

  test('outside the desktop host the host is never asked', async () => {
    setDispatchState('isDesktopApp', false);
    vi.spyOn(window, 'open').mockReturnValue(null);
    await popOut();
    expect(invoke).not.toHaveBeenCalled();
  });
});
