import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { TransmissionRecord } from '../../core/records';
import { core, dispatchState, setDispatchState } from '../../core/state';
import { FakeLink, installFakePorts } from '../../core/testing/fakePorts';
import { mount, settle } from '../kit/testing';
import { transmission } from '../testing/transmissions';
import { TxLogPanel } from './TxLogPanel';

beforeEach(() => {
  installFakePorts();
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

const panel = () => document.querySelector<HTMLElement>('[data-txlog-panel]');
const entries = () => [...document.querySelectorAll<HTMLElement>('[data-txlog-entry]')];
const speakers = () => entries().map((e) => e.querySelector('.font-bold')?.textContent);
const liveBadge = () => document.querySelector('[data-txlog-live-badge]')?.textContent ?? '';
const button = (name: string) => document.querySelector<HTMLButtonElement>(`button[title="${name}"]`);
const text = () => document.body.textContent ?? '';

function board(records: TransmissionRecord[], over: Partial<typeof dispatchState> = {}) {
  setDispatchState({ transmissions: records, ...over });
}

describe('TxLogPanel filters', () => {
  // Newest first: a on the joined channel, b and c scanned, d on neither.
  const a = transmission({ speakerName: 'A', frequency: '154.755' });
  const b = transmission({ speakerName: 'B', frequency: '155.1' });
  const c = transmission({ speakerName: 'C', frequency: '453.5' });
  const d = transmission({ speakerName: 'D', frequency: '460' });
  const all = [a, b, c, d];

  test.each([
    ['all', '154.755', ['A', 'B', 'C', 'D']],
    ['monitored', '154.755', ['A', 'B', 'C']],
    ['current', '154.755', ['A']],
    ['current', '', []],
    ['monitored', '', ['B', 'C']],
  ] as const)('filter %s with current channel "%s" lists %j', async (filter, current, shown) => {
    board(all, { currentChannel: current, scannedChannels: ['155.1', '453.5'] });
    setDispatchState('settings', 'transmissionLogFilter', filter);
    mount(() => <TxLogPanel />);
    await settle();
    expect(speakers()).toEqual(shown);
    expect(text().includes('No transmissions yet')).toBe(shown.length === 0);
  });

  test('the filter bar highlights the chosen filter and stores a new one with the settings', async () => {
    board(all, { currentChannel: '154.755' });
    mount(() => <TxLogPanel />);
    await settle();
    expect(button('Show transmissions from all channels')!.getAttribute('aria-pressed')).toBe('true');
    button('Show current channel only')!.click();
    await settle();
    expect(dispatchState.settings.transmissionLogFilter).toBe('current');
    expect(JSON.parse(localStorage.getItem('dispatch_settings')!).transmissionLogFilter).toBe('current');
    expect(button('Show current channel only')!.getAttribute('aria-pressed')).toBe('true');
    expect(button('Show transmissions from all channels')!.getAttribute('aria-pressed')).toBe('false');
    expect(speakers()).toEqual(['A']);
  });

  test('the live badge counts only live records that pass the filter', async () => {
    board(
      [
        transmission({ frequency: '154.755', endTime: undefined }),
        transmission({ frequency: '460', endTime: undefined }),
        transmission({ frequency: '154.755' }),
      ],
      { currentChannel: '154.755' },
    );
    mount(() => <TxLogPanel />);
    await settle();
    expect(liveBadge()).toBe('2 live');
    setDispatchState('settings', 'transmissionLogFilter', 'current');
    expect(liveBadge()).toBe('1 live');
    setDispatchState('transmissions', 0, 'endTime', Date.now());
    expect(liveBadge()).toBe('');
  });
});

describe('TxLogPanel entries', () => {
  test('a live duration ticks with the clock; an ended one keeps its length', async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000, toFake: ['Date', 'setInterval', 'clearInterval'] });
    const start = Date.now();
    board([
      transmission({ speakerName: 'Live', startTime: start - 58_000, endTime: undefined }),
      transmission({ speakerName: 'Ended', startTime: start - 90_000, endTime: start - 77_000 }),
    ]);
    mount(() => <TxLogPanel />);
    const durations = () => [...document.querySelectorAll('[data-txlog-duration]')].map((d) => d.textContent);
    expect(durations()).toEqual(['58s', '13s']);
    vi.advanceTimersByTime(1000);
    expect(durations()).toEqual(['59s', '13s']);
    vi.advanceTimersByTime(1500);
    expect(durations()).toEqual(['1:00', '13s']);
    expect(entries().map((e) => e.dataset.live)).toEqual(['true', 'false']);
  });

  test('the first line shows speaker and NAC, the second zone and channel; a record without zone shows the channel alone', async () => {
    board([
      transmission({ speakerName: 'Officer Reyes', nacId: '141', zoneName: 'County', channelName: 'Dispatch 1' }),
      transmission({ speakerName: 'Player 9', zoneName: '', channelName: '999.9', frequency: '999.9' }),
    ]);
    mount(() => <TxLogPanel />);
    await settle();
    const [first, second] = entries();
    expect(first!.textContent).toContain('Officer Reyes141');
    expect(first!.textContent).toContain('County / Dispatch 1');
    expect(second!.textContent).not.toContain(' / ');
    expect(second!.textContent).toContain('999.9');
  });

  test('Join joins the entry\'s channel through the core and disappears once it is the joined channel', async () => {
    const link = new FakeLink('http://stand-in', { auth: {} } as never);
    link.accept();
    core.realtimeSocket = link;
    board([transmission({ frequency: '155.1', channelName: 'Tac 2' }), transmission({ frequency: '154.755' })], {
      currentChannel: '154.755',
      transmissionLogCollapsed: false,
    });
    mount(() => <TxLogPanel />);
    await settle();
    expect(entries()[1]!.querySelector('button')).toBeNull();
    const join = button('Join Tac 2')!;
    join.click();
    expect(dispatchState.currentChannel).toBe('155.1');
    expect(link.delivered).toContainEqual(['setSpeakerChannel', '155.1']);
    // The click did not fold the column.
    expect(dispatchState.transmissionLogCollapsed).toBe(false);
    await settle();
    expect(button('Join Tac 2')).toBeNull();
    expect(button('Join Dispatch 1')).not.toBeNull();
  });

  test('a full log of 100 records shows every one of them', async () => {
    board(Array.from({ length: 100 }, () => transmission()));
    mount(() => <TxLogPanel />);
    await settle();
    expect(entries()).toHaveLength(100);
  });
});

describe('TxLogPanel column', () => {
  test('Clear log empties the whole log, not only what the filter shows', async () => {
    board([transmission({ frequency: '154.755' }), transmission({ frequency: '460' })], { currentChannel: '154.755' });
    setDispatchState('settings', 'transmissionLogFilter', 'current');
    mount(() => <TxLogPanel />);
    await settle();
    button('Clear log')!.click();
    expect(dispatchState.transmissions).toEqual([]);
    expect(dispatchState.transmissionLogCollapsed).toBe(false);
    await settle();
    expect(text()).toContain('No transmissions yet');
  });

  test('the header folds the column to a strip that shows live traffic; the strip unfolds it; the choice is saved', async () => {
    board([transmission({ endTime: undefined })]);
    mount(() => <TxLogPanel />);
    await settle();
    expect(panel()!.style.flex).toBe('0 0 280px');
    (panel()!.querySelector('div.cursor-pointer') as HTMLElement).click();
    await settle();
    expect(panel()!.dataset.txlogPanel).toBe('collapsed');
    expect(panel()!.style.width).toBe('40px');
    expect(document.querySelector('[data-txlog-live-dot]')).not.toBeNull();
    expect(JSON.parse(localStorage.getItem('dispatch_collapse')!)).toEqual({ txLog: true });
    setDispatchState('transmissions', 0, 'endTime', Date.now());
    await settle();
    expect(document.querySelector('[data-txlog-live-dot]')).toBeNull();
    button('Expand TX Log')!.click();
    await settle();
    expect(panel()!.dataset.txlogPanel).toBe('expanded');
    expect(JSON.parse(localStorage.getItem('dispatch_collapse')!)).toEqual({ txLog: false });
  });

  test('a browser that refuses the popup keeps the log in the column', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    mount(() => <TxLogPanel />);
    await settle();
    button('Pop out TX Log')!.click();
    await settle();
    expect(open).toHaveBeenCalledWith('', '_blank', expect.stringMatching(/^popup,width=360,height=700,left=-?[\d.]+,top=-?[\d.]+$/));
    expect(panel()).not.toBeNull();
  });
});
