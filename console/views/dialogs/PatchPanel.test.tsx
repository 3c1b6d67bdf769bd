import { beforeEach, describe, expect, test } from 'vitest';
import { openPatchPanel } from '../../core/actions/alerts';
import type { Zone } from '../../core/records';
import { dispatchState, setDispatchState } from '../../core/state';
import { installFakePorts, type FakePorts } from '../../core/testing/fakePorts';
import { installFakeServer, type FakeAnswer } from '../../core/testing/testServer';
import { mount, settle } from '../kit/testing';
import { channel, zone } from '../testing/transmissions';
import { describeFrequency, patchChannelOptions } from './frequencyLabels';
import { PatchPanel } from './PatchPanel';

let fake: FakePorts;

beforeEach(() => {
  fake = installFakePorts();
});

const user = { id: '7', name: 'Officer Reyes', transmitting: false, panic: false };
const board: Zone[] = [
  zone('a', 'A', [channel('1', 'A1', { users: [user] }), channel('2', 'A2'), channel('3', 'A3')]),
  zone('b', 'B', [channel('460', 'Trunk', { channelType: 'trunked', frequencyRange: [460, 470] }), channel('4', 'B1')]),
  zone('c', 'C', [channel('5', 'C1'), channel('6', 'C2')]),
];

describe('patchChannelOptions', () => {
  test('interleaves the zones and leaves trunked channels out', () => {
    setDispatchState('zones', board);
    const options = patchChannelOptions();
    expect(options.map((o) => o.channelName)).toEqual(['A1', 'B1', 'C1', 'A2', 'C2', 'A3']);
    expect(options[0]).toEqual({ frequency: '1', channelName: 'A1', zoneName: 'A', label: 'A / A1', active: true });
    expect(options[1]!.active).toBe(false);
  });

  test('zones of trunked channels only give nothing', () => {
    setDispatchState('zones', [zone('t', 'T', [channel('460', 'Trunk', { channelType: 'trunked' })])]);
    expect(patchChannelOptions()).toEqual([]);
  });
});

describe('describeFrequency', () => {
  beforeEach(() => setDispatchState('zones', [zone('county', 'County', [channel('154.755', 'Dispatch 1')])]));
  test.each([
    ['a channel, given as text', '154.755', { zoneName: 'County', channelName: 'Dispatch 1', freqDisplay: '154.755 MHz' }],
    ['a channel, given as a number', 154.755, { zoneName: 'County', channelName: 'Dispatch 1', freqDisplay: '154.755 MHz' }],
    ['six unknown digits', 154755, { zoneName: '', channelName: '154.755 MHz', freqDisplay: '154.755 MHz' }],
    ['three unknown digits', '460', { zoneName: '', channelName: '460 MHz', freqDisplay: '460 MHz' }],
    ['a channel, in another spelling', '154.7550', { zoneName: 'County', channelName: 'Dispatch 1', freqDisplay: '154.755 MHz' }],
    ['an unknown one with decimals', 155.1, { zoneName: '', channelName: '155.1 MHz', freqDisplay: '155.1 MHz' }],
    ['an unknown one with decimals, as text', '155.10', { zoneName: '', channelName: '155.1 MHz', freqDisplay: '155.1 MHz' }],
  ])('%s', (_name, frequency, described) => {
    expect(describeFrequency(frequency)).toEqual(described);
  });
});

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent?.trim() === name);
const offered = () => [...document.querySelectorAll<HTMLButtonElement>('[data-patch-options] button')].map((b) => b.textContent);
const chips = () => [...document.querySelectorAll('[data-patch-chip]')].map((s) => s.firstChild?.textContent);
const labelField = () => document.querySelector<HTMLInputElement>('input[placeholder="Patch label (e.g. FIRE-PD BRIDGE)"]')!;
const createButton = () => buttonNamed('Create Patch') ?? buttonNamed('Creating...');
const text = () => dialog()?.textContent ?? '';

function typeLabel(label: string) {
  labelField().value = label;
  labelField().dispatchEvent(new Event('input', { bubbles: true }));
}

async function open() {
  setDispatchState('zones', board);
  mount(() => <PatchPanel />);
  openPatchPanel();
  await settle();
  await settle();
  expect(dialog()).not.toBeNull();
}

async function pick(...labels: string[]) {
  for (const label of labels) {
    [...document.querySelectorAll<HTMLButtonElement>('[data-patch-options] button')].find((b) => b.textContent === label)!.click();
    await settle();
  }
}

describe('PatchPanel: the active patches', () => {
  test('none: the italic text; one: its card with a row per frequency', async () => {
    await open();
    expect(text()).toContain('No active patches');
    setDispatchState('activePatches', [{ id: 'p1', label: 'FIRE-PD BRIDGE', frequencies: [1, '4', 154755] }]);
    await settle();
    const card = document.querySelector('[data-patch-card="p1"]')!;
    expect(card.textContent).toBe('PFIRE-PD BRIDGEA1(A)1 MHz↔B1(B)4 MHz↔154.755 MHz154.755 MHz');
    expect(card.querySelector('button')!.title).toBe('Remove patch');
  });

  test('a patched frequency is not offered; once all are taken "All frequencies in use" shows', async () => {
    await open();
    setDispatchState('activePatches', [{ id: 'p1', label: 'x', frequencies: [1, 4, 5] }]);
    await settle();
    expect(offered()).toEqual(['A / A2', 'C / C2', 'A / A3']);
    setDispatchState('activePatches', [{ id: 'p1', label: 'x', frequencies: [1, 2, 3, 4, 5, 6] }]);
    await settle();
    expect(offered()).toEqual([]);
    expect(text()).toContain('All frequencies in use');
  });

  test('removing a patch asks the server and leaves the list to its announcement; a failure is toasted', async () => {
    const server = installFakeServer({
      'POST /api/patch/remove': (init) =>
        JSON.parse(String(init?.body)).id === 'p1' ? { json: { success: true } } : { status: 404, json: { error: 'Patch not found' } },
    });
    await open();
    setDispatchState('activePatches', [
      { id: 'p1', label: 'One', frequencies: [1, 2] },
      { id: 'p2', label: 'Two', frequencies: [5, 6] },
    ]);
    await settle();
    const removeButtons = [...document.querySelectorAll<HTMLButtonElement>('button[title="Remove patch"]')];
    removeButtons[0]!.click();
    removeButtons[1]!.click();
    await settle();
    await settle();
    expect(server.requests.map((r) => r.body)).toEqual([{ id: 'p1' }, { id: 'p2' }]);
    expect(dispatchState.activePatches).toHaveLength(2);
    expect(fake.toasts).toEqual([expect.objectContaining({ title: 'Patch not found', type: 'error', duration: 5000 })]);
  });
});

describe('PatchPanel: a new patch', () => {
  test('picking moves options to the selection in the order chosen; × gives them back', async () => {
    await open();
    await pick('C / C1', 'A / A1');
    expect(chips()).toEqual(['C / C1', 'A / A1']);
    expect(offered()).toEqual(['B / B1', 'A / A2', 'C / C2', 'A / A3']);
    document.querySelector<HTMLButtonElement>('button[aria-label="Remove C / C1"]')!.click();
    await settle();
    expect(chips()).toEqual(['A / A1']);
    expect(offered()).toContain('C / C1');
  });

  test('an option tells its frequency and whether anyone is on it', async () => {
    await open();
    const titles = [...document.querySelectorAll<HTMLButtonElement>('[data-patch-options] button')].map((b) => b.title);
    expect(titles.slice(0, 2)).toEqual(['A / A1 — 1 MHz (active)', 'B / B1 — 4 MHz']);
  });

  test.each([
    ['one frequency', 'BRIDGE', ['A / A1']],
    ['a blank label', '   ', ['A / A1', 'B / B1']],
    ['nothing', '', []],
  ])('cannot create with %s, and sends nothing', async (_name, label, picks) => {
    const server = installFakeServer({});
    await open();
    typeLabel(label);
    await pick(...picks);
    expect(createButton()!.disabled).toBe(true);
    createButton()!.click();
    await settle();
    expect(server.requests).toEqual([]);
  });

  const outcomes: Array<[string, FakeAnswer, string]> = [
    ['the server\'s error', { status: 409, json: { error: 'Frequency already patched' } }, 'Frequency already patched'],
    ['the status without an error text', { status: 500, text: 'oops' }, 'HTTP 500'],
  ];
  test.each(outcomes)('a refused creation shows %s and keeps the form', async (_name, answer, shown) => {
    installFakeServer({ 'POST /api/patch/create': answer });
    await open();
    typeLabel('  FIRE-PD  ');
    await pick('A / A1', 'B / B1');
    createButton()!.click();
    await settle();
    await settle();
    expect(dialog()!.querySelector('[role="alert"]')!.textContent).toBe(shown);
    expect(labelField().value).toBe('  FIRE-PD  ');
    expect(chips()).toEqual(['A / A1', 'B / B1']);
  });

  test('a creation sends the trimmed label and numbers, shows "Creating...", then empties the form; the list waits for the server', async () => {
    let answer!: () => void;
    const server = installFakeServer({
      'POST /api/patch/create': () => new Promise((resolve) => (answer = () => resolve({ json: { success: true } }))),
    });
    await open();
    typeLabel('  FIRE-PD  ');
    await pick('A / A1', 'C / C1');
    createButton()!.click();
    await settle();
    expect(server.requests[0]!.body).toEqual({ label: 'FIRE-PD', frequencies: [1, 5] });
    expect(createButton()!.textContent).toBe('Creating...');
    answer();
    await settle();
    await settle();
    expect(labelField().value).toBe('');
    expect(chips()).toEqual([]);
    expect(dispatchState.activePatches).toEqual([]);
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
  });

  test('Close closes through the core and the form survives a reopening', async () => {
    await open();
    typeLabel('Kept');
    await pick('A / A1');
    buttonNamed('Close')!.click();
    await settle();
    expect(dispatchState.patchPanelOpen).toBe(false);
    openPatchPanel();
    await settle();
    await settle();
    expect(labelField().value).toBe('Kept');
    expect(chips()).toEqual(['A / A1']);
  });
});
