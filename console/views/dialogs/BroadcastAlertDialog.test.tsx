import { beforeEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { openBroadcast, sendBroadcast } from '../../core/actions/alerts';
import { dispatchState, setDispatchState } from '../../core/state';
import { installFakePorts } from '../../core/testing/fakePorts';
import { mount, settle } from '../kit/testing';
import { channel, zone } from '../testing/transmissions';
import { BroadcastAlertDialog } from './BroadcastAlertDialog';

// The dialog's part ends at the core's operation; what it sends is the core's.
vi.mock('../../core/actions/alerts', async (original) => ({
  ...(await original<typeof import('../../core/actions/alerts')>()),
  sendBroadcast: vi.fn(async () => true),
}));
const sent = vi.mocked(sendBroadcast);

beforeEach(() => {
  installFakePorts();
  sent.mockReset();
  sent.mockResolvedValue(true);
  setDispatchState({
    zones: [zone('county', 'County', [channel('154.755', 'Dispatch 1'), channel('155.1', 'Tac 2')])],
    tones: [
      { id: 'ALERT_A', name: 'ALERT A' },
      { id: 'ALERT_B', name: 'ALERT B' },
    ],
  });
});

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent?.trim() === name);
const message = () => document.querySelector<HTMLTextAreaElement>('textarea[placeholder="Enter broadcast message..."]')!;
const sendButton = () => buttonNamed('Send Broadcast') ?? buttonNamed('Sending...');

function type(text: string) {
  message().value = text;
  message().dispatchEvent(new Event('input', { bubbles: true }));
}

async function open(frequency = '155.1') {
  openBroadcast(frequency);
  await settle();
  await settle();
  expect(dialog()).not.toBeNull();
}

async function chooseType(name: string) {
  document.querySelector<HTMLButtonElement>('[role="dialog"] [data-scope="select"][data-part="trigger"]')!.click();
  await settle();
  [...document.querySelectorAll<HTMLElement>('[data-scope="select"][data-part="item"]')].find((i) => i.textContent === name)!.click();
  await settle();
}

describe('BroadcastAlertDialog', () => {
  test.each([
    ['a known channel', '155.1', 'Tac 2 (155.1 MHz)'],
    ['a frequency no channel has', '999.9', '999.9 MHz'],
  ])('names the target: %s', async (_name, frequency, label) => {
    mount(() => <BroadcastAlertDialog />);
    await open(frequency);
    expect(dialog()!.querySelector('p')!.textContent).toBe(`Broadcasting to: ${label}`);
    expect(document.querySelector<HTMLInputElement>('[role="dialog"] input[readonly]')!.value).toBe(label);
  });

  test.each([
    ['empty', ''],
    ['blanks only', '   \n '],
  ])('a message that is %s cannot be sent', async (_name, text) => {
    mount(() => <BroadcastAlertDialog />);
    await open();
    type(text);
    await settle();
    expect(sendButton()!.disabled).toBe(true);
    sendButton()!.click();
    await settle();
    expect(sent).not.toHaveBeenCalled();
    expect(dispatchState.broadcastOpen).toBe(true);
  });

  test('sends type, message as typed, tone and target, shows "Sending..." meanwhile and closes', async () => {
    let answer!: (ok: boolean) => void;
    sent.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    mount(() => <BroadcastAlertDialog />);
    await open('155.1');
    await chooseType('Priority Alert');
    buttonNamed('ALERT B')!.click();
    type('  Units respond  ');
    await settle();
    sendButton()!.click();
    await settle();
    expect(sent).toHaveBeenCalledWith({ type: 'Priority Alert', message: '  Units respond  ', tone: 'ALERT_B', frequency: '155.1' });
    expect(sendButton()!.textContent).toBe('Sending...');
    expect(sendButton()!.disabled).toBe(true);
    answer(true);
    await settle();
    expect(dispatchState.broadcastOpen).toBe(false);
  });

  test('the defaults: General Alert and no tone', async () => {
    mount(() => <BroadcastAlertDialog />);
    await open();
    expect(buttonNamed('No Tone')!.getAttribute('aria-pressed')).toBe('true');
    type('Check in');
    sendButton()!.click();
    await settle();
    expect(sent).toHaveBeenCalledWith({ type: 'General Alert', message: 'Check in', tone: 'none', frequency: '155.1' });
  });

  test('a refused broadcast still closes, and the reopened dialog shows the last type, tone and message', async () => {
    sent.mockResolvedValue(false);
    mount(() => <BroadcastAlertDialog />);
    await open();
    await chooseType('Emergency Alert');
    buttonNamed('ALERT A')!.click();
    type('Shots fired');
    sendButton()!.click();
    await settle();
    await settle();
    expect(dispatchState.broadcastOpen).toBe(false);
    await open('154.755');
    expect(message().value).toBe('Shots fired');
    expect(buttonNamed('ALERT A')!.getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelector('[role="dialog"] [data-scope="select"][data-part="trigger"]')!.textContent).toContain('Emergency Alert');
    sendButton()!.click();
    await settle();
    expect(sent).toHaveBeenLastCalledWith({ type: 'Emergency Alert', message: 'Shots fired', tone: 'ALERT_A', frequency: '154.755' });
  });

  test.each([
    ['a refused broadcast', () => sent.mockResolvedValue(false)],
    ['a broadcast whose sending fails', () => sent.mockRejectedValue(new Error('network down'))],
  ])('%s closes the dialog and leaves no "Sending..." behind', async (_name, answer) => {
    answer();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    onTestFinished(() => warn.mockRestore());
    mount(() => <BroadcastAlertDialog />);
    await open();
    type('Shots fired');
    sendButton()!.click();
    await settle();
    await settle();
    expect(dispatchState.broadcastOpen).toBe(false);
    await open();
    expect(sendButton()!.textContent).toBe('Send Broadcast');
    expect(sendButton()!.disabled).toBe(false);
  });

  test('the closing dialog names its target until it has gone', async () => {
    mount(() => <BroadcastAlertDialog />);
    await open('155.1');
    // The dialog notes its opening animation a frame after it shows; then a closing one that is
    // still running, as the page's is for a moment.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const content = document.querySelector<HTMLElement>('[data-scope="dialog"][data-part="content"]')!;
    content.style.animationName = 'dialog-out';
    content.style.animationDuration = '10s';
    buttonNamed('Cancel')!.click();
    await settle();
    expect(dispatchState.broadcastTargetFreq).toBe('');
    expect(content.isConnected).toBe(true);
    expect([content.querySelector('p')!.textContent, content.querySelector<HTMLInputElement>('input[readonly]')!.value]).toEqual([
      'Broadcasting to: Tac 2 (155.1 MHz)',
      'Tac 2 (155.1 MHz)',
    ]);
    await open('154.755');
    expect(dialog()!.querySelector('p')!.textContent).toBe('Broadcasting to: Dispatch 1 (154.755 MHz)');
  });

  test('the alert types in order, each in its colour; deselecting falls back to General Alert', async () => {
    mount(() => <BroadcastAlertDialog />);
    await open();
    await chooseType('Information Alert');
    document.querySelector<HTMLButtonElement>('[role="dialog"] [data-scope="select"][data-part="trigger"]')!.click();
    await settle();
    const items = [...document.querySelectorAll<HTMLElement>('[data-scope="select"][data-part="item"]')];
    expect(items.map((i) => [i.textContent, i.style.color])).toEqual([
      ['General Alert', 'var(--text-primary)'],
      ['Information Alert', 'rgb(81, 162, 255)'],
      ['Priority Alert', 'rgb(253, 199, 0)'],
      ['Emergency Alert', 'rgb(255, 100, 103)'],
    ]);
    items[1]!.click();
    await settle();
    type('x');
    sendButton()!.click();
    await settle();
    expect(sent).toHaveBeenCalledWith(expect.objectContaining({ type: 'General Alert' }));
  });

  test('Cancel and Escape close through the core', async () => {
    mount(() => <BroadcastAlertDialog />);
    await open();
    buttonNamed('Cancel')!.click();
    await settle();
    expect(dispatchState).toMatchObject({ broadcastOpen: false, broadcastTargetFreq: '' });
    await open();
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await settle();
    expect(dispatchState.broadcastOpen).toBe(false);
    expect(sent).not.toHaveBeenCalled();
  });
});
