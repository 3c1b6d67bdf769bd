import { beforeEach, describe, expect, test, vi } from 'vitest';
import { openBroadcast, triggerAlert } from '../../core/actions/alerts';
import { joinChannel, leaveChannel, startScanning, stopScanning } from '../../core/actions/channels';
import { startChannelPtt, stopChannelPtt } from '../../core/actions/ptt';
import { dispatchState, setDispatchState } from '../../core/state';
import { mount, settle } from '../kit/testing';
import { attentionTone, channel, showBoard, signal100, user, zone } from '../testing/board';
import { ChannelCard } from './ChannelCard';

vi.mock('../../core/actions/channels', () => ({ joinChannel: vi.fn(), leaveChannel: vi.fn(), startScanning: vi.fn(), stopScanning: vi.fn() }));
vi.mock('../../core/actions/ptt', () => ({ startChannelPtt: vi.fn(), stopChannelPtt: vi.fn() }));
vi.mock('../../core/actions/alerts', () => ({ triggerAlert: vi.fn(), openBroadcast: vi.fn() }));

/** The card of the first channel of the board, as the zone column would show it. */
function showCard() {
  const { root } = mount(() => <ChannelCard channel={dispatchState.zones[0].channels[0]} zoneNacIds={dispatchState.zones[0].nacIds} />);
  const card = root.querySelector<HTMLElement>('.channel-card')!;
  return {
    card,
    collapsed: () => card.dataset.collapsed === 'true',
    toggle: () => card.querySelector<HTMLButtonElement>('button[aria-expanded]')!,
    button: (name: string) => card.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`),
    buttons: () => [...card.querySelectorAll<HTMLButtonElement>('button[aria-label]')].map((b) => b.getAttribute('aria-label')),
    rows: () => [...card.querySelectorAll<HTMLElement>('[data-user-id]')].map((r) => r.dataset.userId),
  };
}

const setUsers = (users: ReturnType<typeof user>[]) => setDispatchState('zones', 0, 'channels', 0, 'users', users);
const storedChannels = () => JSON.parse(localStorage.getItem('dispatch_collapse') ?? '{}').channels;

beforeEach(() => vi.clearAllMocks());

describe('channel card header', () => {
  test.each([
    ['a conventional channel elsewhere', {}, '', ['Join channel', 'Scan channel', 'Hold to transmit on this channel', 'Channel actions']],
    ['the current channel', {}, '155.1', ['Leave channel', 'Channel actions']],
    ['a trunked channel', { channelType: 'trunked', frequencyRange: [155, 156] as [number, number] }, '', ['Join channel']],
  ])('%s offers only its buttons', (_, extra, current, expected) => {
    showBoard([zone('z', [channel('155.1', [], extra)])]);
    setDispatchState('currentChannel', current);
    expect(showCard().buttons()).toEqual(expected);
  });

  test('a channel patched with the current one offers joining but neither scan nor hold-to-talk, and shows the P chip', () => {
    showBoard([zone('z', [channel('155.1'), channel('154.755')])]);
    setDispatchState({ currentChannel: '154.755', activePatches: [{ id: 'p', label: 'x', frequencies: ['154.755', 155.1] }] });
    const card = showCard();
    expect(card.buttons()).toEqual(['Join channel', 'Channel actions']);
    expect(card.card.querySelector('[title="Patched"]')?.textContent).toBe('P');
    setDispatchState('activePatches', []);
    expect(card.card.querySelector('[title="Patched"]')).toBeNull();
  });

  test.each([
    [0, 0, '0 users', '0 listeners'],
    [1, 1, '1 user', '1 listener'],
    [2, 3, '2 users', '3 listeners'],
  ])('counts of %i users and %i listeners', (users, listeners, userText, listenerText) => {
    showBoard([zone('z', [channel('155.1', [user(7), user(12)].slice(0, users), { listeners })])]);
    const lines = [...showCard().card.querySelectorAll('.leading-tight > span')].map((s) => s.textContent);
    expect(lines).toEqual([userText, listenerText]);
  });

  test('join, leave, scan and stop scanning call the core with the frequency', () => {
    showBoard([zone('z', [channel('155.1')])]);
    const card = showCard();
    card.button('Join channel')!.click();
    expect(joinChannel).toHaveBeenCalledWith('155.1');
    card.button('Scan channel')!.click();
    expect(startScanning).toHaveBeenCalledWith('155.1');
    setDispatchState('scannedChannels', ['155.1']);
    expect(card.button('Stop scanning')?.getAttribute('aria-pressed')).toBe('true');
    card.button('Stop scanning')!.click();
    expect(stopScanning).toHaveBeenCalledWith('155.1');
    setDispatchState('currentChannel', '155.1');
    card.button('Leave channel')!.click();
    expect(leaveChannel).toHaveBeenCalledTimes(1);
  });

  test('hold to talk: press starts, release stops; sliding off stops only while this channel transmits', () => {
    showBoard([zone('z', [channel('155.1'), channel('460')])]);
    const hold = showCard().button('Hold to transmit on this channel')!;
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    hold.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(startChannelPtt).toHaveBeenCalledWith('155.1');
    hold.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    expect(stopChannelPtt).toHaveBeenCalledTimes(1);

    hold.dispatchEvent(new MouseEvent('mouseleave'));
    expect(stopChannelPtt).toHaveBeenCalledTimes(1);
    setDispatchState({ channelPttActive: true, channelPttFrequency: '460' });
    hold.dispatchEvent(new MouseEvent('mouseleave'));
    expect(stopChannelPtt).toHaveBeenCalledTimes(1);
    setDispatchState({ channelPttFrequency: '155.1' });
    expect(hold.className).toContain('!bg-red-500');
    hold.dispatchEvent(new MouseEvent('mouseleave'));
    expect(stopChannelPtt).toHaveBeenCalledTimes(2);

    for (const ending of ['touchend', 'touchcancel']) {
      const touch = new Event('touchstart', { bubbles: true, cancelable: true });
      hold.dispatchEvent(touch);
      hold.dispatchEvent(new Event(ending, { bubbles: true, cancelable: true }));
      expect(touch.defaultPrevented).toBe(true);
    }
    expect([vi.mocked(startChannelPtt).mock.calls.length, vi.mocked(stopChannelPtt).mock.calls.length]).toEqual([3, 4]);

    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    hold.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });

  test('hold to talk from the keyboard: Space held starts once however often it repeats, release stops, and so does leaving the button while it transmits', () => {
    showBoard([zone('z', [channel('155.1')])]);
    const hold = showCard().button('Hold to transmit on this channel')!;
    for (const repeat of [false, true, true]) hold.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', repeat, bubbles: true, cancelable: true }));
    expect(startChannelPtt).toHaveBeenCalledExactlyOnceWith('155.1');
    hold.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', bubbles: true }));
    expect(stopChannelPtt).toHaveBeenCalledTimes(1);
    setDispatchState({ channelPttActive: true, channelPttFrequency: '155.1' });
    hold.dispatchEvent(new FocusEvent('blur'));
    expect(stopChannelPtt).toHaveBeenCalledTimes(2);
  });
});

describe('channel actions menu', () => {
  async function openMenu() {
    const card = showCard();
    card.button('Channel actions')!.click();
    await settle();
    const items = () => [...document.querySelectorAll<HTMLButtonElement>('[data-scope="popover"][data-part="content"] button')];
    return { card, items, item: (label: string) => items().find((b) => b.textContent === label)! };
  }

  test('one item per alert in store order, the separator, then Broadcast Alert; labels follow the active alert', async () => {
    showBoard([zone('z', [channel('155.1')])]);
    setDispatchState('alerts', [signal100, attentionTone]);
    const menu = await openMenu();
    expect(menu.items().map((b) => [b.textContent, b.style.color])).toEqual([
      ['Trigger Signal 100', 'rgb(255, 0, 0)'],
      ['Attention Tone', 'rgb(5, 150, 105)'],
      ['Broadcast Alert', ''],
    ]);
    expect(document.querySelector('[data-scope="popover"] [role="separator"]')).not.toBeNull();
    setDispatchState('activeAlerts', { '155.1': 'Signal 100' });
    expect(menu.items()[0].textContent).toBe('Clear Signal 100');
  });

  test('without alerts only Broadcast Alert, and no separator', async () => {
    showBoard([zone('z', [channel('155.1')])]);
    const menu = await openMenu();
    expect(menu.items().map((b) => b.textContent)).toEqual(['Broadcast Alert']);
    expect(document.querySelector('[data-scope="popover"] [role="separator"]')).toBeNull();
  });

  test.each([
    ['an alert', 'Trigger Signal 100', () => expect(triggerAlert).toHaveBeenCalledWith('155.1', signal100)],
    ['Broadcast Alert', 'Broadcast Alert', () => expect(openBroadcast).toHaveBeenCalledWith('155.1')],
  ])('choosing %s calls the core and closes the menu', async (_, label, check) => {
    showBoard([zone('z', [channel('155.1')])]);
    setDispatchState('alerts', [signal100]);
    const menu = await openMenu();
    menu.item(label).click();
    await settle();
    check();
    expect(menu.card.card.querySelector('button[aria-label="Channel actions"]')!.getAttribute('aria-expanded')).toBe('false');
  });
});

describe('channel card body', () => {
  test('frequency line, zone NAC identifiers, trunked suffix and the active alert chip in the alert colour', () => {
    showBoard([zone('z', [channel('460', [], { channelType: 'trunked', frequencyRange: [460, 470] })], { nacIds: ['293', '294'] })]);
    setDispatchState({ alerts: [signal100], activeAlerts: { '460': 'Signal 100' } });
    const { card } = showCard();
    expect(card.textContent).toContain('460 MHz (Trunked)');
    expect(card.textContent).toContain('NAC: 293, 294');
    const chip = [...card.querySelectorAll<HTMLElement>('span')].find((s) => s.textContent === 'Signal 100')!;
    expect(chip.style.backgroundColor).toBe('rgb(255, 0, 0)');
  });

  test('users: dispatch consoles first, otherwise store order; the placeholder only while empty', () => {
    showBoard([zone('z', [channel('155.1', [user(7), user(-2001), user(12)])])]);
    const card = showCard();
    expect(card.rows()).toEqual(['-2001', '7', '12']);
    expect(card.card.querySelector('.empty-channel-placeholder')).toBeNull();
    setUsers([]);
    expect(card.rows()).toEqual([]);
    expect(card.card.querySelector('.empty-channel-placeholder')?.textContent).toBe('No active users');
    expect(card.card.querySelector('.channel-users')?.getAttribute('data-frequency')).toBe('155.1');
  });

  test('frame: panic flashes; a folded card with an active alert pulses in its colour; the current card is accented', () => {
    showBoard([zone('z', [channel('155.1', [user(7)])])]);
    setDispatchState({ alerts: [signal100], activeAlerts: { '155.1': 'Signal 100' }, currentChannel: '155.1' });
    const card = showCard();
    expect(card.card.className).toContain('border-[var(--accent-raw)]/30');
    card.toggle().click();
    expect(card.card.className).toContain('alert-border-pulse');
    expect(card.card.style.borderColor).toBe('rgb(255, 0, 0)');
    setDispatchState('zones', 0, 'channels', 0, 'users', 0, 'panic', true);
    expect(card.card.className).toContain('panic-flash');
    expect(card.card.className).not.toContain('alert-border-pulse');
    expect(card.card.style.borderColor).toBe('');
  });
});

describe('folding', () => {
  test('without auto-collapse the toggle folds and unfolds and stores the choice for the channel', () => {
    showBoard([zone('z', [channel('155.1', [user(7)])])]);
    const card = showCard();
    expect(card.collapsed()).toBe(false);
    card.toggle().click();
    expect([card.collapsed(), card.toggle().getAttribute('aria-expanded'), storedChannels()]).toEqual([true, 'false', { '155.1': true }]);
    expect(card.card.querySelector<HTMLElement>('.channel-body')!.inert).toBe(true);
    card.toggle().click();
    expect([card.collapsed(), storedChannels()]).toEqual([false, { '155.1': false }]);
  });

  test('a stored choice is read when the card is created', () => {
    showBoard([zone('z', [channel('155.1', [user(7)])])]);
    localStorage.setItem('dispatch_collapse', JSON.stringify({ channels: { '155.1': true } }));
    expect(showCard().collapsed()).toBe(true);
  });

  test('with auto-collapse an empty card folds, unfolds by itself when a user arrives even after a toggle, and nothing is stored', () => {
    showBoard([zone('z', [channel('155.1')])]);
    setDispatchState('settings', 'autoCollapseChannels', true);
    localStorage.setItem('dispatch_collapse', JSON.stringify({ channels: { '155.1': false } }));
    const card = showCard();
    expect(card.collapsed()).toBe(true);
    card.toggle().click();
    expect(card.collapsed()).toBe(false);
    card.toggle().click();
    expect(card.collapsed()).toBe(true);
    setUsers([user(7)]);
    expect(card.collapsed()).toBe(false);
    card.toggle().click();
    expect(card.collapsed()).toBe(true);
    setUsers([]);
    expect(card.collapsed()).toBe(true);
    setUsers([user(7), user(12)]);
    expect(card.collapsed()).toBe(false);
    expect(storedChannels()).toEqual({ '155.1': false });
  });

  test('a drag over a folded card opens it; leaving closes it 50 ms later, a drop 300 ms later or when the drag ends', async () => {
    vi.useFakeTimers();
    try {
      showBoard([zone('z', [channel('155.1', [user(7)])])]);
      localStorage.setItem('dispatch_collapse', JSON.stringify({ channels: { '155.1': true } }));
      const card = showCard();
      const drag = (type: string, target: Element, relatedTarget: Element | null = null) =>
        target.dispatchEvent(Object.assign(new Event(type, { bubbles: true, cancelable: true }), { relatedTarget }));
      const header = card.toggle();
      drag('dragover', header);
      expect(card.collapsed()).toBe(false);
      drag('dragleave', header, card.card.querySelector('.channel-users'));
      vi.advanceTimersByTime(100);
      expect(card.collapsed()).toBe(false);
      drag('dragleave', header, document.body);
      vi.advanceTimersByTime(49);
      expect(card.collapsed()).toBe(false);
      vi.advanceTimersByTime(1);
      expect(card.collapsed()).toBe(true);

      drag('dragover', header);
      drag('drop', header);
      vi.advanceTimersByTime(299);
      expect(card.collapsed()).toBe(false);
      vi.advanceTimersByTime(1);
      expect(card.collapsed()).toBe(true);

      drag('dragover', header);
      document.dispatchEvent(new Event('dragend'));
      expect(card.collapsed()).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  test('the empty placeholder hides while a drag is inside the list', () => {
    showBoard([zone('z', [channel('155.1')])]);
    const card = showCard();
    const list = card.card.querySelector('.channel-users')!;
    const placeholder = () => card.card.querySelector('.empty-channel-placeholder')!;
    list.dispatchEvent(new Event('dragenter', { bubbles: true }));
    expect(placeholder().classList.contains('hidden')).toBe(true);
    list.dispatchEvent(Object.assign(new Event('dragleave', { bubbles: true }), { relatedTarget: document.body }));
    expect(placeholder().classList.contains('hidden')).toBe(false);
  });
});
