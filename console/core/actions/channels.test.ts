import { unwrap } from 'solid-js/store';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { connectSocket, disconnectSocket } from '../lifecycle';
import type { Channel, Zone } from '../records';
import { channelStateCache, computeDispatcherServerId, core, dispatcherServerId, dispatchState, playerInfoCache, setDispatchState } from '../state';
import { installFakePorts, type FakeLink, type FakePorts } from '../testing/fakePorts';
import { maxCachedPlayers, maxUnboardedFrequencies } from '../cacheLimits';
import { maxListedIds } from '../wire/answers';
import { joinChannel, leaveChannel, startScanning, stopScanning } from './channels';

function channel(frequency: string, name: string, extra: Partial<Channel> = {}): Channel {
  return { id: frequency, frequency, name, users: [], listeners: 0, ...extra };
}

function board(): Zone[] {
  return [
    {
      id: 'county',
      name: 'County',
      nacIds: [],
      collapsed: false,
      channels: [
        channel('154.755', 'Dispatch 1'),
        channel('155.1', 'Tac 2'),
        channel('460', 'Trunk', { channelType: 'trunked', frequencyRange: [460, 470] }),
      ],
    },
    { id: 'city', name: 'City', nacIds: [], collapsed: false, channels: [channel('453.5', 'City Main'), channel('465.5', 'Fire')] },
  ];
}

let fake: FakePorts;
let link: FakeLink;

function users(key: string) {
  for (const zone of unwrap(dispatchState).zones) for (const c of zone.channels) if (c.frequency === key) return c.users.map((u) => ({ ...u }));
  throw new Error(`no channel ${key}`);
}

function listeners(key: string): number {
  return dispatchState.zones.flatMap((z) => z.channels).find((c) => c.frequency === key)!.listeners;
}

beforeEach(() => {
  fake = installFakePorts();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  setDispatchState({ authenticated: true, sessionId: 's', authToken: 't', callsign: '2L-319', nacId: '141', zones: board() });
  setDispatchState('activePatches', [{ id: 'p', label: 'Main and city', frequencies: [154.755, '453.5'] }]);
  connectSocket();
  link = fake.link();
  // Only what the operations send matters here, not the connect sequence.
  link.connected = true;
});

afterEach(() => {
  disconnectSocket();
  vi.restoreAllMocks();
});

describe('joining, leaving and scanning', () => {
  type Step = ['join' | 'scan' | 'unscan' | 'unscanQuietly', string] | ['leave'];
  const cases: Array<[string, Step[], Array<[string, unknown]>, string[], string[], string]> = [
    [
      'scanning A, joining A, then joining B puts A back into the scan list',
      [['scan', '155.1'], ['join', '155.1'], ['join', '154.755']],
      [
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['addListeningChannel', '155.1'],
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      ['Now scanning 155.1 MHz', 'Now scanning 155.1 MHz'],
      ['155.1'],
      '154.755',
    ],
    [
      'joining A, leaving it and joining B does not scan A',
      [['join', '155.1'], ['leave'], ['join', '154.755']],
      [
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', null],
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      [],
      [],
      '154.755',
    ],
    [
      'a scanned channel that was joined and then left is not scanned again when another channel is joined',
      [['scan', '155.1'], ['join', '155.1'], ['leave'], ['join', '453.5'], ['join', '154.755']],
      [
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', null],
        ['setSpeakerChannel', '453.5'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      ['Now scanning 155.1 MHz'],
      [],
      '154.755',
    ],
    [
      'joining the current channel again sends both events again and clears the rescan',
      [['scan', '155.1'], ['join', '155.1'], ['join', '155.1'], ['join', '154.755']],
      [
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      ['Now scanning 155.1 MHz'],
      [],
      '154.755',
    ],
    ['a trunked channel is not scanned, silently', [['scan', '460']], [], [], [], ''],
    [
      'a channel patched with the current one is not scanned',
      [['join', '154.755'], ['scan', '453.5']],
      [
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      ['Channel is patched with current channel'],
      [],
      '154.755',
    ],
    ['a double scan sends one addListeningChannel', [['scan', '155.1'], ['scan', '155.100']], [['addListeningChannel', '155.1']], ['Now scanning 155.1 MHz'], ['155.1'], ''],
    ['unscanning a channel that is not scanned does nothing', [['unscan', '155.1']], [], [], [], ''],
    [
      'unscanning says so unless quiet',
      [['scan', '155.1'], ['scan', '453.5'], ['unscan', '155.1'], ['unscanQuietly', '453.5']],
      [
        ['addListeningChannel', '155.1'],
        ['addListeningChannel', '453.5'],
        ['removeListeningChannel', '155.1'],
        ['removeListeningChannel', '453.5'],
      ],
      ['Now scanning 155.1 MHz', 'Now scanning 453.5 MHz', 'Stopped scanning 155.1 MHz'],
      [],
      '',
    ],
    ['leaving without a current channel sends nothing', [['leave']], [], [], [], ''],
    [
      'a trunked previous channel is not put back into the scan list',
      [['scan', '155.1'], ['join', '155.1'], ['leave'], ['join', '460'], ['join', '154.755']],
      [
        ['addListeningChannel', '155.1'],
        ['removeListeningChannel', '155.1'],
        ['setSpeakerChannel', '155.1'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', null],
        ['setSpeakerChannel', '460'],
        ['updateUserInfo', '2L-319'],
        ['setSpeakerChannel', '154.755'],
        ['updateUserInfo', '2L-319'],
      ],
      ['Now scanning 155.1 MHz'],
      [],
      '154.755',
    ],
  ];
  test.each(cases)('%s', (_, steps, sent, toasts, scanned, current) => {
    for (const step of steps) {
      if (step[0] === 'join') joinChannel(step[1]);
      else if (step[0] === 'leave') leaveChannel();
      else if (step[0] === 'scan') startScanning(step[1]);
      else stopScanning(step[1], step[0] === 'unscanQuietly');
    }
    const summary = link.delivered.map(([name, payload]) => [name, name === 'updateUserInfo' ? (payload as { callsign: string }).callsign : payload]);
    expect(summary).toEqual(sent);
    expect(fake.toastTitles()).toEqual(toasts);
    expect([...dispatchState.scannedChannels]).toEqual(scanned);
    expect([...core.rememberedListeningChannels]).toEqual(scanned);
    expect(dispatchState.currentChannel).toBe(current);
    expect(core.rememberedSpeakerChannel).toBe(current);
  });

  test('toasts are typed: scanning success, unscanning info, the patch rule a warning', () => {
    joinChannel('154.755');
    startScanning('155.1');
    stopScanning('155.1');
    startScanning('453.5');
    expect(fake.toasts.map((t) => [t.type, t.duration])).toEqual([
      ['success', 5000],
      ['info', 5000],
      ['warning', 5000],
    ]);
  });

  test('a join names the dispatcher by the signed-in callsign, else by the settings', () => {
    setDispatchState('callsign', '');
    setDispatchState('settings', 'callsign', 'From Settings');
    joinChannel('155.1');
    expect(link.delivered[1]).toEqual(['updateUserInfo', { name: 'From Settings', callsign: 'From Settings', nacId: '141', serverId: dispatcherServerId }]);
  });

  test('without a link nothing is sent and the store still changes', () => {
    disconnectSocket();
    joinChannel('155.1');
    startScanning('154.755');
    expect([dispatchState.currentChannel, [...dispatchState.scannedChannels]]).toEqual(['155.1', ['154.755']]);
  });
});

describe('channelState', () => {
  const state = (frequency: unknown, rest: Record<string, unknown> = {}) => ({ frequency, ...rest });

  test('fills the channel with its speakers in order, talkers and the listener count', () => {
    link.emit('channelState', state('154.7550', { speakers: [7, '12'], listeners: [1, 2, 3], activeTalkers: [12], userData: { 7: { name: 'Reyes', nacId: '141' } } }));
    expect(users('154.755')).toEqual([
      { id: '7', name: 'Reyes', nacId: '141', transmitting: false, panic: false },
      { id: '12', name: 'Player 12', nacId: undefined, transmitting: true, panic: false },
    ]);
    expect([listeners('154.755'), dispatchState.userCount]).toEqual([3, 2]);
    expect(core.lastServerContact).toBeGreaterThan(0);
    expect(playerInfoCache.get(7)).toEqual({ name: 'Reyes', nacId: '141' });
  });

  test('a frequency inside a trunked range feeds the trunked channel from its whole range and the exact channel', () => {
    link.emit('channelState', state(470, { speakers: [32, 33], listeners: [32] }));
    link.emit('channelState', state('465.5', { speakers: [31, 32], listeners: [31, 40], activeTalkers: [31] }));
    expect(users('460').map((u) => [u.id, u.transmitting])).toEqual([
      ['32', false],
      ['33', false],
      ['31', true],
    ]);
    expect(listeners('460')).toBe(3);
    expect(users('465.5').map((u) => [u.id, u.transmitting])).toEqual([
      ['31', true],
      ['32', false],
    ]);
    expect(listeners('465.5')).toBe(2);
    expect(dispatchState.userCount).toBe(5);
  });

  test.each([
    ['without talkers or listeners: flags cleared, no listeners', { speakers: [7, 12] }, [['7', false], ['12', false]], 0],
    ['without speakers: the channel empties', { listeners: [1] }, [], 1],
  ])('%s', (_, rest, expected, listenerCount) => {
    link.emit('channelState', state('154.755', { speakers: [7, 12], listeners: [1, 2], activeTalkers: [7, 12] }));
    link.emit('channelState', state('154.755', rest));
    expect(users('154.755').map((u) => [u.id, u.transmitting])).toEqual(expected);
    expect(listeners('154.755')).toBe(listenerCount);
  });

  test('a placeholder takes a later name; any other name is kept', () => {
    link.emit('channelState', state('154.755', { speakers: [7, 12], userData: { 12: { name: 'Park' } } }));
    link.emit('channelState', state('154.755', { speakers: [7, 12], userData: { 7: { name: 'Reyes', nacId: '141' }, 12: { name: 'Renamed' } } }));
    expect(users('154.755').map((u) => [u.name, u.nacId])).toEqual([
      ['Reyes', '141'],
      ['Park', undefined],
    ]);
  });

  test('a placeholder takes the cached name when the event names nobody', () => {
    link.emit('channelState', state('154.755', { speakers: [7] }));
    playerInfoCache.set(7, { name: 'Reyes', nacId: '141' });
    link.emit('channelState', state('154.755', { speakers: [7] }));
    expect(users('154.755')[0]).toMatchObject({ name: 'Reyes', nacId: '141' });
  });

  test('users who stay keep their identity', () => {
    link.emit('channelState', state('154.755', { speakers: [7, 12] }));
    const before = dispatchState.zones[0].channels[0].users[0];
    link.emit('channelState', state('154.755', { speakers: [7, 12, 31], activeTalkers: [7] }));
    expect(dispatchState.zones[0].channels[0].users[0]).toBe(before);
    expect(before.transmitting).toBe(true);
  });

  test('an unknown frequency changes only the cache', () => {
    const zones = JSON.stringify(dispatchState.zones);
    link.emit('channelState', state('999.9', { speakers: [7] }));
    expect(JSON.stringify(dispatchState.zones)).toBe(zones);
    expect(channelStateCache.get('999.9')?.speakers).toEqual([7]);
  });

  test("the console's own row shows the last four hex digits of its id as NAC", () => {
    link.emit('channelState', state('154.755', { speakers: [dispatcherServerId, 7], userData: { [dispatcherServerId]: { name: '2L-319', nacId: '141' } } }));
    const own = users('154.755')[0];
    expect(own).toMatchObject({ id: String(dispatcherServerId), name: '2L-319', nacId: Math.abs(dispatcherServerId).toString(16).toUpperCase().slice(-4) });
  });
});

describe('dispatcherServerId', () => {
  test.each([
    [0, 0, 0, -1000],
    [99999, 0.99999, 9.999999, -(1000 + 99999 + 9999 + 9999)],
    [1_700_000_012_345, 0.5, 1234.5678, -(1000 + 12345 + 5000 + 4567)],
  ])('wall %d, random %d, monotonic %d give %d', (wall, random, monotonic, id) => {
    expect(computeDispatcherServerId(wall, random, monotonic)).toBe(id);
  });

  test('the page value is a negative integer of at least 1000', () => {
    expect(Number.isInteger(dispatcherServerId) && dispatcherServerId <= -1000).toBe(true);
  });
});

describe('listener and speaker events', () => {
  test('listener counts change on the first matching channel and never go below 0', () => {
    link.emit('listenerJoined', { frequency: '154.755' });
    link.emit('listenerJoined', { frequency: 465.5 }); // the trunked channel comes first
    link.emit('listenerLeft', { frequency: '155.1' });
    link.emit('listenerLeft', { frequency: '155.1' });
    expect([listeners('154.755'), listeners('460'), listeners('465.5'), listeners('155.1')]).toEqual([1, 1, 0, 0]);
  });

  test('a speaker who joins is listed once with the cached name; the count rises each time', () => {
    playerInfoCache.set(12, { name: 'Park', nacId: '141' });
    link.emit('speakerJoined', { frequency: '155.1', serverId: '12' });
    link.emit('speakerJoined', { frequency: '155.1', serverId: 12 });
    link.emit('speakerJoined', { frequency: '155.1', serverId: 31, name: 'Medic', nacId: '293' });
    expect(users('155.1').map((u) => [u.id, u.name, u.nacId])).toEqual([
      ['12', 'Park', '141'],
      ['31', 'Medic', '293'],
    ]);
    expect(channelStateCache.get('155.1')?.speakers).toEqual([12, 31]);
    expect(dispatchState.userCount).toBe(3);
  });

  test('a speaker who leaves a trunked channel but still speaks inside its range stays listed', () => {
    link.emit('channelState', { frequency: '465.5', speakers: [31] });
    link.emit('channelState', { frequency: '466', speakers: [31] });
    link.emit('speakerLeft', { frequency: '465.5', serverId: 31 });
    expect(users('460').map((u) => u.id)).toEqual(['31']);
    expect(dispatchState.userCount).toBe(1);
    link.emit('speakerLeft', { frequency: '466', serverId: 31 });
    expect(users('460')).toEqual([]);
    link.emit('speakerLeft', { frequency: '466', serverId: 31 });
    expect(dispatchState.userCount).toBe(0);
  });

  test.each([
    ['an id of 0 is ignored', { serverId: 0, name: 'Zero' }, 'Player 7', undefined],
    ['no name and none cached is ignored', { serverId: 7, nacId: '9' }, 'Player 7', undefined],
    ['a name renames the user', { serverId: 7, name: 'Reyes' }, 'Reyes', undefined],
    ['a name with a NAC shows the NAC', { serverId: 7, name: 'Reyes', nacId: '141' }, 'Reyes', '141'],
  ])('playerInfoUpdate: %s', (_, event, name, nacId) => {
    link.emit('channelState', { frequency: '154.755', speakers: [7] });
    link.emit('channelState', { frequency: '155.1', speakers: [7] });
    link.emit('playerInfoUpdate', event);
    for (const key of ['154.755', '155.1']) expect(users(key)[0]).toMatchObject({ name, nacId });
  });

  test('playerInfoUpdate without a name uses the cached one and keeps the cached NAC', () => {
    link.emit('channelState', { frequency: '154.755', speakers: [7], userData: { 7: { name: 'Reyes', nacId: '141' } } });
    link.emit('playerInfoUpdate', { serverId: 7 });
    expect(playerInfoCache.get(7)).toEqual({ name: 'Reyes', nacId: '141' });
  });
});

describe('bad input from the server', () => {
  const cases: Array<[string, string, unknown, string]> = [
    ['channelState that is a list', 'channelState', [{ frequency: '154.755', speakers: [7] }], '[dispatch] Ignoring channelState: the payload is not an object'],
    ['channelState without a frequency', 'channelState', { speakers: [7] }, '[dispatch] Ignoring channelState: no readable frequency'],
    ['channelState with letters for a frequency', 'channelState', { frequency: 'abc', speakers: [7] }, '[dispatch] Ignoring channelState: no readable frequency'],
    ['channelState with speakers as an object', 'channelState', { frequency: '154.755', speakers: { 7: true } }, '[dispatch] Ignoring channelState: an id list is not a list'],
    ['channelState with a huge frequency', 'channelState', { frequency: 1e305, speakers: [7] }, '[dispatch] Ignoring channelState: no readable frequency'],
    ['listenerJoined as a text', 'listenerJoined', '154.755', '[dispatch] Ignoring listenerJoined: the payload is not an object'],
    ['speakerJoined without a server id', 'speakerJoined', { frequency: '154.755', name: 'X' }, '[dispatch] Ignoring speakerJoined: no readable serverId'],
    ['speakerJoined with letters for an id', 'speakerJoined', { frequency: '154.755', serverId: 'seven' }, '[dispatch] Ignoring speakerJoined: no readable serverId'],
    ['speakerLeft as a list', 'speakerLeft', [], '[dispatch] Ignoring speakerLeft: the payload is not an object'],
    ['playerInfoUpdate with letters for an id', 'playerInfoUpdate', { serverId: 'x', name: 'X' }, '[dispatch] Ignoring playerInfoUpdate: serverId is not a server id'],
    ['talkingState without a state', 'talkingState', { serverId: 7, frequency: '154.755' }, '[dispatch] Ignoring talkingState: state is not true or false'],
    ['voice without data', 'voice', { serverId: 7, frequency: '154.755' }, '[dispatch] Ignoring voice: data is not a text'],
    ['a gunshot with letters for an id', 'gunshotDuringTransmission', { serverId: 'x', distance: 3 }, '[dispatch] Ignoring gunshotDuringTransmission: serverId is not a server id'],
    ['configUpdate that is a list', 'configUpdate', [{ playTransmissionEffects: false }], '[dispatch] Ignoring configUpdate: the payload is not an object'],
    ['a siren list that is a number', 'updateSirenList', 5, '[dispatch] Taking updateSirenList as empty: neither a list nor an object'],
    ['patchCreated without frequencies', 'patchCreated', { id: 'p9' }, '[dispatch] Ignoring patchCreated: frequencies is not a list'],
    ['serverTone without a tone', 'serverTone', {}, '[dispatch] Ignoring serverTone: no tone name'],
    ['dispatchNotification without a type', 'dispatchNotification', { message: 'x' }, '[dispatch] Ignoring dispatchNotification: type is not a text'],
  ];
  test.each(cases)('%s: nothing changes and the line says why', (_, event, payload, line) => {
    link.emit('channelState', { frequency: '154.755', speakers: [7], listeners: [7] });
    const before = JSON.stringify({ zones: dispatchState.zones, userCount: dispatchState.userCount, patches: dispatchState.activePatches, cache: [...channelStateCache] });
    const warn = vi.mocked(console.warn);
    warn.mockClear();
    expect(() => link.emit(event, payload)).not.toThrow();
    expect(JSON.stringify({ zones: dispatchState.zones, userCount: dispatchState.userCount, patches: dispatchState.activePatches, cache: [...channelStateCache] })).toBe(before);
    expect(warn.mock.calls.map((c) => c[0])).toContain(line);
  });

  test('numeric texts are read as numbers; an id that is no number is dropped with a line', () => {
    link.emit('channelState', { frequency: '154.755', speakers: ['7', 'x', 12], listeners: ['1'], activeTalkers: ['12'] });
    expect(users('154.755').map((u) => [u.id, u.transmitting])).toEqual([
      ['7', false],
      ['12', true],
    ]);
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toContain('[dispatch] Skipping channelState 154.755.speakers[1]: not a server id');
  });

  test('userData of the wrong kind is ignored with a line and the rest of the event applies', () => {
    link.emit('channelState', { frequency: '154.755', speakers: [7], userData: [{ name: 'X' }] });
    expect(users('154.755').map((u) => u.name)).toEqual(['Player 7']);
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toContain('[dispatch] Ignoring userData of channelState: not an object');
  });

  test('a handler that throws is caught and logged, and later events still work', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const zones = dispatchState.zones;
    setDispatchState('zones', [{ id: 'z', name: 'Z', nacIds: [], collapsed: false, channels: null as unknown as Channel[] }]);
    expect(() => link.emit('channelState', { frequency: '154.755', speakers: [7] })).not.toThrow();
    expect(error.mock.calls[0][0]).toBe('[dispatch] Handling channelState failed:');
    setDispatchState('zones', zones);
    link.emit('listenerJoined', { frequency: '154.755' });
    expect(listeners('154.755')).toBe(1);
  });
});

describe('a server whose events name ever new frequencies and players while its status fails', () => {
  const own = ['154.755', '155.1', '460', '453.5', '465.5'];

  test.each([
    ['on no channel of the board', true, (i: number) => 200 + i / 10],
    ['inside the trunked range', true, (i: number) => 460 + i / 1000],
    ['before the board is known', false, (i: number) => 200 + i / 10],
  ])('frequencies %s keep the channel cache bounded', (_, boardKnown, frequencyOf) => {
    if (!boardKnown) setDispatchState('zones', []);
    for (const key of own) channelStateCache.set(key, { speakers: [], listeners: [], activeTalkers: [] });
    for (let i = 0; i < maxUnboardedFrequencies + 200; i++) {
      link.emit(i % 2 ? 'channelState' : 'speakerJoined', { frequency: frequencyOf(i), serverId: 10_000 + i, speakers: [10_000 + i] });
    }
    // The board's own channels keep their entries; before the board is known every entry counts.
    expect(channelStateCache.size).toBe((boardKnown ? own.length : 0) + maxUnboardedFrequencies);
    expect(own.every((k) => channelStateCache.has(k))).toBe(boardKnown);
  });

  test('ever new players keep the player cache bounded', () => {
    for (let i = 1; i <= maxCachedPlayers + 1000; i++) link.emit('playerInfoUpdate', { serverId: i, name: `Unit ${i}` });
    expect(playerInfoCache.size).toBe(maxCachedPlayers);
    expect(playerInfoCache.get(maxCachedPlayers + 1000)?.name).toBe(`Unit ${maxCachedPlayers + 1000}`);
  });
});

describe('what one event may put on the board', () => {
  const ids = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + i);

  test('a channelState naming 100,000 speakers lists the first ones, with a log line', () => {
    link.emit('channelState', { frequency: 155.1, speakers: ids(1, 100_000), listeners: ids(1, 100_000), activeTalkers: ids(1, 100_000) });
    expect(users('155.1')).toHaveLength(maxListedIds);
    expect(listeners('155.1')).toBe(maxListedIds);
    expect(channelStateCache.get('155.1')!.speakers).toEqual(ids(1, maxListedIds));
    expect(console.warn).toHaveBeenCalledWith(`[dispatch] channelState 155.1.speakers lists 100000 ids; keeping the first ${maxListedIds}`);
  });

  test('a speaker joining a full channel is not listed', () => {
    link.emit('channelState', { frequency: 155.1, speakers: ids(1, maxListedIds), listeners: [], activeTalkers: [] });
    link.emit('speakerJoined', { frequency: 155.1, serverId: 99_999, name: 'One more' });
    expect(users('155.1')).toHaveLength(maxListedIds);
    expect(channelStateCache.get('155.1')!.speakers).not.toContain(99_999);
  });
});
