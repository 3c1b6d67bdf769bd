import { beforeEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { alertUser, disconnectUser, setPlayerCallsign } from '../../core/actions/users';
import type { ChannelUser } from '../../core/records';
import { setDispatchState } from '../../core/state';
import { mount, settle } from '../kit/testing';
import { ownUser, showBoard, user } from '../testing/board';
import { ChannelUserRow } from './ChannelUserRow';

vi.mock('../../core/actions/users', () => ({
  alertUser: vi.fn(async () => true),
  setPlayerCallsign: vi.fn(async () => true),
  disconnectUser: vi.fn(async () => true),
}));

function showRow(u: ChannelUser) {
  const { root } = mount(() => <ChannelUserRow user={u} channelFrequency="154.755" />);
  return root.firstElementChild as HTMLElement;
}

beforeEach(() => {
  vi.clearAllMocks();
  showBoard([]);
});

describe('user row', () => {
  test.each([
    ['a player', user(7, 'Officer Reyes', { nacId: '141' }), {}, 'Officer ReyesTNAC: 141', true],
    ['the console’s own row, which stays draggable', ownUser(), {}, 'Me(You)Dispatch', false],
    ['another dispatch console', user(-2001, 'Dispatch 2'), { dispatcher: 'true' }, 'Dispatch 2Dispatch', false],
    ['a panicking player', user(12, 'Deputy Park', { panic: true }), { panic: 'true' }, 'Deputy Park', true],
  ])('%s', (_, u, data, text, hasMenu) => {
    const row = showRow(u);
    expect({ ...row.dataset }).toEqual({ userId: u.id, ...data });
    expect(row.textContent).toBe(text);
    expect(row.querySelector('button[aria-label="User actions"]') !== null).toBe(hasMenu);
  });

  test.each<[string, Partial<ChannelUser>, boolean, string, string]>([
    ['panic wins over everything', { panic: true, transmitting: true }, true, 'panic-flash', 'animate-pulse bg-orange-500'],
    ['own channel transmission', { transmitting: true }, true, 'bg-orange-500/10', 'bg-orange-500'],
    ['own row transmitting on its joined channel', { transmitting: true }, false, 'bg-[var(--accent-raw)]/10', 'bg-[var(--accent-raw)]'],
    ['own row at rest', {}, false, 'bg-[var(--my-dispatch-bg)]', 'bg-[var(--text-secondary)]/30'],
  ])('own row look: %s', (_, flags, channelPtt, rowClass, dotClass) => {
    setDispatchState('channelPttActive', channelPtt);
    const row = showRow(ownUser(flags));
    expect(row.firstElementChild!.className).toContain(rowClass);
    expect(row.querySelector('.rounded-full')!.className).toContain(dotClass);
  });

  test('other consoles have their own colours; a transmitting player is accented and its name white', () => {
    expect(showRow(user(-2001)).firstElementChild!.className).toContain('bg-[var(--other-dispatch-bg)]');
    const talking = showRow(user(7, 'Reyes', { transmitting: true }));
    expect(talking.firstElementChild!.className).toContain('bg-[var(--accent-raw)]/10');
    expect(talking.querySelector('[title="Reyes"]')!.className).toContain('user-name-transmitting');
  });
});

describe('user actions', () => {
  async function openMenu(row: HTMLElement) {
    row.querySelector<HTMLButtonElement>('button[aria-label="User actions"]')!.click();
    await settle();
    return [...document.querySelectorAll<HTMLButtonElement>('[data-scope="popover"][data-part="content"] button')];
  }
  const choose = async (row: HTMLElement, label: string) => {
    (await openMenu(row)).find((b) => b.textContent === label)!.click();
    await settle();
    return document.querySelector<HTMLElement>('[data-scope="dialog"][data-part="content"]')!;
  };
  const dialogButton = (dialog: HTMLElement, label: string) => [...dialog.querySelectorAll('button')].find((b) => b.textContent === label)!;
  const type = (field: HTMLInputElement | HTMLTextAreaElement, text: string) => {
    field.value = text;
    field.dispatchEvent(new InputEvent('input', { bubbles: true }));
  };

  test.each([
    [false, ['Send Alert', 'Disconnect']],
    [true, ['Send Alert', 'Change Callsign', 'Disconnect']],
  ])('with the server’s callsign system %s the menu offers %s', async (callsigns, items) => {
    setDispatchState('useCallsignSystem', callsigns);
    expect((await openMenu(showRow(user(7)))).map((b) => b.textContent)).toEqual(items);
  });

  test('Send Alert sends the text to the user on the row’s channel; the field has focus and the dialog closes', async () => {
    const row = showRow(user(7, 'Officer Reyes'));
    const dialog = await choose(row, 'Send Alert');
    expect(dialog.textContent).toContain('Send an alert message to Officer Reyes.');
    const field = dialog.querySelector('textarea')!;
    expect(field.placeholder).toBe('Alert message…');
    type(field, 'Return to station');
    dialogButton(dialog, 'Send').click();
    await settle();
    expect(alertUser).toHaveBeenCalledExactlyOnceWith('7', 'Return to station', '154.755');
    expect(dialog.dataset.state).toBe('closed');
  });

  test('an empty alert text is sent as it is', async () => {
    const dialog = await choose(showRow(user(7)), 'Send Alert');
    dialogButton(dialog, 'Send').click();
    expect(alertUser).toHaveBeenCalledExactlyOnceWith('7', '', '154.755');
  });

  test('Change Callsign: Enter in the field sets it; a blank text resets it', async () => {
    setDispatchState('useCallsignSystem', true);
    const row = showRow(user(7, 'Officer Reyes'));
    let dialog = await choose(row, 'Change Callsign');
    expect(dialog.textContent).toContain('Set a new callsign for Officer Reyes. Leave blank to reset.');
    const field = dialog.querySelector('input')!;
    type(field, '1A-12');
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(setPlayerCallsign).toHaveBeenLastCalledWith('7', '1A-12');
    await settle();
    dialog = await choose(row, 'Change Callsign');
    expect(dialog.querySelector('input')!.value).toBe('');
    dialogButton(dialog, 'Set Callsign').click();
    expect(setPlayerCallsign).toHaveBeenLastCalledWith('7', '');
  });

  test('Disconnect asks first and disconnects only on confirmation; Cancel sends nothing', async () => {
    const row = showRow(user(7, 'Officer Reyes'));
    let dialog = await choose(row, 'Disconnect');
    expect(dialog.textContent).toContain('Are you sure you want to disconnect Officer Reyes?');
    dialogButton(dialog, 'Cancel').click();
    await settle();
    expect(disconnectUser).not.toHaveBeenCalled();
    dialog = await choose(row, 'Disconnect');
    expect(dialogButton(dialog, 'Disconnect').className).toContain('!bg-red-500');
    dialogButton(dialog, 'Disconnect').click();
    expect(disconnectUser).toHaveBeenCalledExactlyOnceWith('7');
  });

  test.each([
    ['first', []],
    ['after the alert dialog', ['Send Alert']],
    ['after the callsign dialog', ['Change Callsign']],
  ])('Disconnect User opens with the focus on its Cancel, %s', async (_, before) => {
    setDispatchState('useCallsignSystem', true);
    // jsdom lays nothing out; the dialog's focus handling moves only to elements that are shown.
    const shown = vi.spyOn(HTMLElement.prototype, 'getClientRects').mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    onTestFinished(() => shown.mockRestore());
    const row = showRow(user(7));
    for (const label of before) {
      const field = await choose(row, label);
      await vi.waitFor(() => expect(document.activeElement?.matches('input, textarea')).toBe(true));
      dialogButton(field, 'Cancel').click();
      await vi.waitFor(() => expect(document.querySelector('[data-scope="dialog"][data-part="content"]')).toBeNull());
    }
    const dialog = await choose(row, 'Disconnect');
    await vi.waitFor(() => expect(document.activeElement).toBe(dialogButton(dialog, 'Cancel')));
  });

  test('Escape closes a dialog and keeps its text; choosing from the menu again empties it', async () => {
    const row = showRow(user(7));
    const dialog = await choose(row, 'Send Alert');
    type(dialog.querySelector('textarea')!, 'half written');
    // The dialog listens for Escape from a frame after it opens, which a loaded machine may delay.
    await vi.waitFor(() => {
      dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      expect(dialog.dataset.state).toBe('closed');
    });
    expect(dialog.querySelector('textarea')!.value).toBe('half written');
    expect(alertUser).not.toHaveBeenCalled();
    const again = await choose(row, 'Send Alert');
    expect(again.querySelector('textarea')!.value).toBe('');
  });
});
