// Channels, users and scanning against the stand-in server: what joining, leaving and scanning
// send and change at the server, and how the board follows the server's channel events.
import type { Page } from '@playwright/test';
import type { Zone } from '../../console/core/records';
import { expect, failStatusPolls, test, type StandIn } from './fixtures';
import { eventsOfLink, harnessLogin, snapshot, toastsOf } from './harness/drive';

const zones = {
  county: {
    name: 'County',
    nacIds: ['141'],
    Channels: {
      1: { frequency: 154.755, name: 'Dispatch 1' },
      2: { frequency: '155.100', name: 'Tac 2' },
      3: { frequency: 460, name: 'Trunk', type: 'trunked', frequencyRange: [460, 470] },
    },
  },
  city: { name: 'City', nacIds: ['293'], Channels: { 1: { frequency: 453.5, name: 'City Main' }, 2: { frequency: 465.5, name: 'Fire' } } },
};
const patch = { id: 'p1', label: 'Main and city', frequencies: [154.755, '453.5'] };

/** Signed in, the first channel (154.755) auto-joined, and the patch known from the status. */
async function onTheBoard(page: Page, dispatch: StandIn, openHarness: () => Promise<void>) {
  await dispatch.control('set', { zones, activePatches: [patch] });
  await openHarness();
  await harnessLogin(page);
  await page.waitForFunction(() => window.vp.state.currentChannel === '154.755' && window.vp.state.activePatches.length === 1);
  await page.waitForFunction(() => window.vp.toasts.some((t) => t.title === 'Dispatch panel ready!'));
}

/** From here only the events a test sends change the board: status answers stop merging. */
const eventsOnly = (page: Page, dispatch: StandIn) => failStatusPolls(page, dispatch);

function channelOf(state: { zones: Zone[] }, key: string) {
  const found = state.zones.flatMap((z) => z.channels).find((c) => c.frequency === key);
  if (!found) throw new Error(`no channel ${key}`);
  return found;
}

type Step = ['join' | 'scan' | 'unscan', string] | ['leave'];
const cases: Array<{ name: string; steps: Step[]; sent: Array<[string, unknown]>; toasts: string[]; speaker: string | null; listening: string[] }> = [
  {
    name: 'scanning A, joining A, then joining B puts A back into the scan list',
    steps: [['scan', '155.1'], ['join', '155.1'], ['join', '465.5']],
    sent: [
      ['addListeningChannel', '155.1'],
      ['removeListeningChannel', '155.1'],
      ['setSpeakerChannel', '155.1'],
      ['updateUserInfo', '2L-319'],
      ['addListeningChannel', '155.1'],
      ['setSpeakerChannel', '465.5'],
      ['updateUserInfo', '2L-319'],
    ],
    toasts: ['Now scanning 155.1 MHz', 'Now scanning 155.1 MHz'],
    speaker: '465.5',
    listening: ['155.1'],
  },
  {
    name: 'joining A, leaving it and joining B does not scan A',
    steps: [['join', '155.1'], ['leave'], ['join', '465.5']],
    sent: [
      ['setSpeakerChannel', '155.1'],
      ['updateUserInfo', '2L-319'],
      ['setSpeakerChannel', null],
      ['setSpeakerChannel', '465.5'],
      ['updateUserInfo', '2L-319'],
    ],
    toasts: [],
    speaker: '465.5',
    listening: [],
  },
  { name: 'a trunked channel is not scanned and nothing is said', steps: [['scan', '460']], sent: [], toasts: [], speaker: '154.755', listening: [] },
  {
    name: 'a channel patched with the joined one is not scanned',
    steps: [['scan', '453.5']],
    sent: [],
    toasts: ['Channel is patched with current channel'],
    speaker: '154.755',
    listening: [],
  },
  {
    name: 'a double scan sends one addListeningChannel; unscanning says so',
    steps: [['scan', '155.1'], ['scan', '155.1000'], ['unscan', '155.1'], ['unscan', '155.1']],
    sent: [
      ['addListeningChannel', '155.1'],
      ['removeListeningChannel', '155.1'],
    ],
    toasts: ['Now scanning 155.1 MHz', 'Stopped scanning 155.1 MHz'],
    speaker: '154.755',
    listening: [],
  },
];

for (const c of cases) {
  test(`join, leave and scan: ${c.name}`, async ({ page, dispatch, openHarness }) => {
    await onTheBoard(page, dispatch, openHarness);
    const already = (await eventsOfLink(dispatch, 0)).length;
    const toastsBefore = (await toastsOf(page)).length;
    await page.evaluate((steps) => {
      for (const [op, key] of steps as Step[]) {
        if (op === 'join') window.vp.joinChannel(key!);
        else if (op === 'leave') window.vp.leaveChannel();
        else if (op === 'scan') window.vp.startScanning(key!);
        else window.vp.stopScanning(key!);
      }
    }, c.steps);
    const sentNow = async () =>
      (await eventsOfLink(dispatch, 0))
        .slice(already)
        .filter((e) => e.event !== 'heartbeat')
        .map((e) => [e.event, e.event === 'updateUserInfo' ? (e.payload as { callsign: string }).callsign : e.payload]);
    await expect.poll(sentNow).toEqual(c.sent);
    expect((await toastsOf(page)).slice(toastsBefore).map((t) => t.title)).toEqual(c.toasts);
    const id = await page.evaluate(() => window.vp.dispatcherServerId);
    const state = await dispatch.get<{ channels: Record<string, { speakers: number[]; listeners: number[] }> }>('state');
    const speaking = Object.entries(state.channels).filter(([, e]) => e.speakers.includes(id)).map(([k]) => k);
    const listening = Object.entries(state.channels).filter(([, e]) => e.listeners.includes(id)).map(([k]) => k);
    expect(speaking).toEqual(c.speaker ? [c.speaker] : []);
    expect(listening.sort()).toEqual(c.listening);
    expect(await page.evaluate(() => [...window.vp.state.scannedChannels])).toEqual(c.listening);
  });
}

test('channelState inside a trunked range feeds the trunked channel from the whole range and the exact channel', async ({ page, dispatch, openHarness }) => {
  await onTheBoard(page, dispatch, openHarness);
  await eventsOnly(page, dispatch);
  // From the status: 465.5 holds speaker 31 (talking) with one listener.
  await dispatch.control('emit', { event: 'channelState', payload: { frequency: 466, speakers: [40], listeners: [40, 41], activeTalkers: [] } });
  await dispatch.control('emit', {
    event: 'channelState',
    payload: { frequency: '465.50', speakers: [31, 42], listeners: [31], activeTalkers: [42], userData: { 42: { name: 'Engine 42', nacId: '293' } } },
  });
  await page.waitForFunction(() => window.vp.caches.channelStateCache.get('465.5')?.speakers.length === 2);
  const state = await snapshot(page);
  expect(channelOf(state, '460').users.map((u) => [u.id, u.name, u.transmitting])).toEqual([
    ['31', 'Medic 4', false],
    ['40', 'Player 40', false],
    ['42', 'Engine 42', true],
  ]);
  expect(channelOf(state, '460').listeners).toBe(3);
  expect(channelOf(state, '465.5').users.map((u) => [u.id, u.nacId, u.transmitting])).toEqual([
    ['31', '293', false],
    ['42', '293', true],
  ]);
  expect(channelOf(state, '465.5').listeners).toBe(1);
  // Dispatch 1 holds two players and this console.
  expect(state.userCount).toBe(3 + 3 + 2);
});

test('placeholder names are filled from later events; other names stay until playerInfoUpdate', async ({ page, dispatch, openHarness }) => {
  await onTheBoard(page, dispatch, openHarness);
  await eventsOnly(page, dispatch);
  const emit = (event: string, payload: unknown) => dispatch.control('emit', { event, payload });
  const names = async () => channelOf(await snapshot(page), '155.1').users.map((u) => u.name);
  await emit('channelState', { frequency: '155.1', speakers: [50, 51] });
  await expect.poll(names).toEqual(['Player 50', 'Player 51']);
  await emit('channelState', { frequency: '155.1', speakers: [50, 51], userData: { 50: { name: 'Unit 50' } } });
  await expect.poll(names).toEqual(['Unit 50', 'Player 51']);
  await emit('channelState', { frequency: '155.1', speakers: [50, 51], userData: { 50: { name: 'Renamed' } } });
  await emit('playerInfoUpdate', { serverId: 51, name: 'Unit 51', nacId: '141' });
  await expect.poll(names).toEqual(['Unit 50', 'Unit 51']);
  await emit('playerInfoUpdate', { serverId: 50, name: 'Unit 50 Renamed' });
  await expect.poll(names).toEqual(['Unit 50 Renamed', 'Unit 51']);
});

test('players joining, moving and leaving change users and listener counts, which never go below 0', async ({ page, dispatch, openHarness }) => {
  await onTheBoard(page, dispatch, openHarness);
  await eventsOnly(page, dispatch);
  const board = async () => {
    const state = await snapshot(page);
    return { tac: channelOf(state, '155.1'), city: channelOf(state, '453.5'), users: state.userCount };
  };
  await dispatch.control('player-join', { serverId: 60, frequency: '155.1', name: 'Unit 60', nacId: '141' });
  // speakerJoined and listenerJoined are separate events, so wait for both to land
  await expect
    .poll(async () => {
      const { tac } = await board();
      return [tac.users.map((u) => [u.name, u.nacId]), tac.listeners];
    })
    .toEqual([[['Unit 60', '141']], 1]);
  await dispatch.control('player-move', { serverId: 60, from: '155.1', to: 453.5 });
  await expect
    .poll(async () => {
      const { tac, city } = await board();
      return [city.users.map((u) => u.name), tac.users, tac.listeners, city.listeners];
    })
    .toEqual([['Unit 60'], [], 0, 1]);
  const before = (await board()).users;
  await dispatch.control('player-leave', { serverId: 60, frequency: 453.5 });
  for (let i = 0; i < 3; i++) await dispatch.control('emit', { event: 'listenerLeft', payload: { frequency: 453.5 } });
  for (let i = 0; i < before + 2; i++) await dispatch.control('emit', { event: 'speakerLeft', payload: { frequency: 999, serverId: 1 } });
  await expect.poll(async () => (await board()).users).toBe(0);
  expect((await board()).city).toMatchObject({ users: [], listeners: 0 });
});

test("the console's own row carries its callsign and the last four hex digits of its id", async ({ page, dispatch, openHarness }) => {
  await onTheBoard(page, dispatch, openHarness);
  const id = await page.evaluate(() => window.vp.dispatcherServerId);
  await expect
    .poll(async () => channelOf(await snapshot(page), '154.755').users.find((u) => u.id === String(id)))
    .toEqual({ id: String(id), name: '2L-319', nacId: Math.abs(id).toString(16).toUpperCase().slice(-4), transmitting: false, panic: false });
});

test('bad input from the server changes nothing, throws nothing and is logged', async ({ page, dispatch, openHarness }) => {
  const logged: string[] = [];
  const pageErrors: Error[] = [];
  page.on('console', (m) => logged.push(m.text()));
  page.on('pageerror', (e) => pageErrors.push(e));
  await onTheBoard(page, dispatch, openHarness);
  await eventsOnly(page, dispatch);
  const before = await snapshot(page);
  const cases: Array<[string, unknown, string]> = [
    ['channelState', { speakers: [7] }, '[dispatch] Ignoring channelState: no readable frequency'],
    ['channelState', { frequency: 'nowhere', speakers: [7] }, '[dispatch] Ignoring channelState: no readable frequency'],
    ['channelState', [{ frequency: '154.755' }], '[dispatch] Ignoring channelState: the payload is not an object'],
    ['channelState', { frequency: '154.755', speakers: { 7: true } }, '[dispatch] Ignoring channelState: an id list is not a list'],
    ['speakerJoined', { frequency: '155.1', serverId: 'seven' }, '[dispatch] Ignoring speakerJoined: no readable serverId'],
    ['speakerLeft', 'everyone', '[dispatch] Ignoring speakerLeft: the payload is not an object'],
    ['listenerJoined', { frequency: null }, '[dispatch] Ignoring listenerJoined: no readable frequency'],
    ['playerInfoUpdate', { serverId: 'x', name: 'X' }, '[dispatch] Ignoring playerInfoUpdate: serverId is not a server id'],
    ['talkingState', { serverId: 7, frequency: '154.755', state: 'yes' }, '[dispatch] Ignoring talkingState: state is not true or false'],
    ['patchCreated', ['p2', [1, 2]], '[dispatch] Ignoring patchCreated: the payload is not an object'],
  ];
  for (const [event, payload] of cases) await dispatch.control('emit', { event, payload });
  // An event the console knows nothing of, and one for a frequency no channel has.
  await dispatch.control('emit', { event: 'somethingNew', payload: { frequency: '154.755' } });
  await dispatch.control('emit', { event: 'listenerJoined', payload: { frequency: '999.5' } });
  for (const [, , line] of cases) await expect.poll(() => logged.some((t) => t.startsWith(line))).toBe(true);
  const after = await snapshot(page);
  expect(after.zones).toEqual(before.zones);
  expect([after.userCount, after.activePatches]).toEqual([before.userCount, before.activePatches]);
  expect(pageErrors).toEqual([]);
});
