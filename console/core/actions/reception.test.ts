import { unwrap } from 'solid-js/store';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { applyEndpoint, disconnectSocket, logout } from '../lifecycle';
import { core, dispatcherServerId, dispatchState, playerInfoCache, setDispatchState } from '../state';
import { installFakePorts, openLiveLink, silenceConsole, type FakeEngine, type FakeLink, type FakePorts } from '../testing/fakePorts';
import { onRadioBoard } from '../testing/radioBoard';
import { maxSoundStartsPerSecond } from '../engineCalls';
import { installFakeServer } from '../testing/testServer';
import { joinChannel, leaveChannel, stopScanning } from './channels';
import { gunshotVolume, onConfigUpdate } from './reception';

const own = dispatcherServerId;

// Joined 154.755, scanning 155.1 and 465.5, and 453.5 patched with the joined channel.
let fake: FakePorts;
let link: FakeLink;
let engine: FakeEngine;

function talk(serverId: number, frequency: number | string, state: boolean) {
  link.emit('talkingState', { serverId, frequency, state });
}

function voice(serverId: number, frequency: number | string, data = `from ${serverId}`, encoding?: string) {
  link.emit('voice', { serverId, frequency, data, ...(encoding ? { encoding } : {}) });
}

/** Lets the steps that go through the engine run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

function tones(): string[] {
  return engine.playTone.mock.calls.map(([name]) => name);
}

function heard(): string[] {
  return engine.playAudio.mock.calls.map(([key]) => key);
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  fake = installFakePorts();
  engine = fake.createEngine();
  silenceConsole();
  onRadioBoard(['155.1', '465.5']);
  link = openLiveLink(fake);
});

afterEach(() => {
  disconnectSocket();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('receive arbitration', () => {
  interface Case {
    name: string;
    setup?: () => void;
    talks: Array<[number, number | string, boolean]>;
    voices?: Array<[number, number | string]>;
    followed: number | null;
    busy: boolean;
    tones: string[];
    receiveAudio: [starts: number, stops: number];
    heard?: string[];
  }
  const cases: Case[] = [
    {
      name: 'a talker on the joined channel is followed and makes the console busy',
      talks: [[7, 154.755, true]],
      voices: [[7, '154.7550'], [31, '155.1']],
      followed: 7,
      busy: true,
      tones: ['TX_START'],
      receiveAudio: [1, 0],
      heard: ['voice_7'],
    },
    {
      name: 'its stop frees the console',
      talks: [[7, 154.755, true], [7, 154.755, false]],
      followed: null,
      busy: false,
      tones: ['TX_START', 'TX_END'],
      receiveAudio: [1, 1],
    },
    {
      name: 'its stop during the own push-to-talk keeps the console busy',
      setup: () => (setDispatchState('pttActive', true), (core.mainChannelBusy = true)),
      talks: [[7, 154.755, true], [7, 154.755, false]],
      followed: null,
      busy: true,
      tones: ['TX_START', 'TX_END'],
      receiveAudio: [1, 1],
    },
    {
      name: 'a scanned talker is followed while the console is free',
      talks: [[31, '155.100', true]],
      voices: [[31, 155.1]],
      followed: 31,
      busy: false,
      tones: ['TX_START'],
      receiveAudio: [1, 0],
      heard: ['voice_31'],
    },
    {
      name: 'a scanned talker is not followed while a joined-channel talker is heard',
      talks: [[7, 154.755, true], [31, 155.1, true]],
      voices: [[31, 155.1], [7, 154.755]],
      followed: 7,
      busy: true,
      tones: ['TX_START'],
      receiveAudio: [1, 0],
      heard: ['voice_7'],
    },
    {
      name: 'a scanned talker is not followed during the own push-to-talk',
      setup: () => (setDispatchState({ pttActive: true, voiceStatus: 'TRANSMITTING' }), (core.mainChannelBusy = true)),
      talks: [[31, 155.1, true]],
      voices: [[31, 155.1], [7, 154.755]],
      followed: null,
      busy: true,
      tones: [],
      receiveAudio: [0, 0],
      // Joined-channel voice plays even while the console transmits.
      heard: ['voice_7'],
    },
    {
      name: 'scanned voice is held back during a channel push-to-talk',
      setup: () => setDispatchState({ channelPttActive: true, channelPttFrequency: '155.1', voiceStatus: 'TRANSMITTING' }),
      talks: [],
      voices: [[31, 155.1]],
      followed: null,
      busy: false,
      tones: [],
      receiveAudio: [0, 0],
      heard: [],
    },
    {
      name: 'a second scanned talker is neither followed nor heard, and its stop still ends the sounds',
      talks: [[31, 155.1, true], [40, 465.5, true], [40, 465.5, false]],
      voices: [[40, 465.5], [31, 155.1]],
      followed: 31,
      busy: false,
      tones: ['TX_START', 'TX_END'],
      receiveAudio: [1, 1],
      heard: ['voice_31'],
    },
    {
      name: 'a channel patched with the joined one counts as joined',
      setup: () => setDispatchState({ pttActive: true, voiceStatus: 'TRANSMITTING' }),
      talks: [[12, '453.5', true]],
      voices: [[12, 453.5]],
      followed: 12,
      busy: true,
      tones: ['TX_START'],
      receiveAudio: [1, 0],
      heard: ['voice_12'],
    },
    {
      name: "the console's own talking state changes nothing of the arbitration",
      talks: [[own, 154.755, true]],
      voices: [[own, 154.755]],
      followed: null,
      busy: false,
      tones: [],
      receiveAudio: [0, 0],
      heard: [],
    },
    {
      name: 'a talker on an unmonitored channel is ignored',
      talks: [[55, 460, true]],
      voices: [[55, 460]],
      followed: null,
      busy: false,
      tones: [],
      receiveAudio: [0, 0],
      heard: [],
    },
  ];

  test.each(cases)('$name', async (c) => {
    c.setup?.();
    for (const [id, frequency, state] of c.talks) talk(id, frequency, state);
    for (const [id, frequency] of c.voices ?? []) voice(id, frequency);
    await settle();
    expect([core.followedTalker, core.mainChannelBusy]).toEqual([c.followed, c.busy]);
    expect(tones()).toEqual(c.tones);
    expect([engine.startTransmissionAudio.mock.calls.length, engine.stopTransmissionAudio.mock.calls.length]).toEqual(c.receiveAudio);
    if (c.heard) expect(heard()).toEqual(c.heard);
  });

  test.each([
    ['transmission tones off', { playTransmissionEffects: false }, [], 1],
    ['analog noise off', { analogTransmissionEffects: false }, ['TX_START', 'TX_END'], 0],
  ])('with %s', async (_name, flags, expectedTones, starts) => {
    Object.assign(core, flags);
    talk(7, 154.755, true);
    talk(7, 154.755, false);
    await settle();
    expect(tones()).toEqual(expectedTones);
    expect(engine.startTransmissionAudio).toHaveBeenCalledTimes(starts);
    expect(core.followedTalker).toBeNull();
  });

  test('the first listed user with the id takes the talking flag', () => {
    talk(7, 155.1, true);
    expect(unwrap(dispatchState).zones[0].channels[0].users[1].transmitting).toBe(true);
    talk(7, 155.1, false);
    expect(unwrap(dispatchState).zones[0].channels[0].users[1].transmitting).toBe(false);
  });

  test('voice keeps its encoding; empty voice and the console\'s own are dropped', async () => {
    voice(7, 154.755, 'frames', 'imbe');
    voice(7, 154.755, '');
    voice(own, 154.755, 'echo');
    await settle();
    expect(engine.playAudio.mock.calls).toEqual([['voice_7', 'frames', 'imbe']]);
  });
});

describe('a reception whose stop will never be heard ends as its stop would', () => {
  const unmonitored: Array<[string, [number, string], () => void]> = [
    ['the followed scanned channel is unscanned', [31, '155.1'], () => stopScanning('155.1')],
    ['another channel is joined while a joined-channel talker is followed', [7, '154.755'], () => joinChannel('155.1')],
    ['the joined channel is left', [7, '154.755'], () => leaveChannel()],
    ["the patch that joined the talker's channel is removed", [12, '453.5'], () => link.emit('patchRemoved', { id: 'p' })],
  ];
  test.each(unmonitored)('%s: the next scanned talker is followed and heard', async (_, [id, frequency], change) => {
    talk(id, frequency, true);
    change();
    talk(40, '465.5', true);
    voice(40, '465.5');
    await settle();
    expect([core.followedTalker, core.mainChannelBusy]).toEqual([40, false]);
    expect(tones()).toEqual(['TX_START', 'TX_END', 'TX_START']);
    expect([engine.startTransmissionAudio.mock.calls.length, engine.stopTransmissionAudio.mock.calls.length]).toEqual([2, 1]);
    expect(heard()).toEqual(['voice_40']);
  });

  test('a followed scanned talker whose channel is joined stays followed', async () => {
    talk(31, '155.1', true);
    joinChannel('155.1');
    await settle();
    expect(core.followedTalker).toBe(31);
    expect(tones()).toEqual(['TX_START']);
  });

  test.each([
    ['the link drops', () => link.drop()],
    ['the dispatcher signs out', () => logout()],
    ['the server is changed', () => void applyEndpoint('http://127.0.0.1:9')],
  ])('%s: the sounds stop and the console is free', async (_, change) => {
    installFakeServer({});
    talk(7, '154.755', true);
    change();
    await settle();
    expect([core.followedTalker, core.mainChannelBusy]).toEqual([null, false]);
    expect(tones()).toEqual(['TX_START', 'TX_END']);
    expect(engine.stopTransmissionAudio).toHaveBeenCalledTimes(1);
  });
});

describe('player effects around a followed talker', () => {
  test('the listed siren and helicopter start with the talk and stop with it', async () => {
    link.emit('updateSirenList', { 7: 'wail', 12: true });
    link.emit('updateHeliList', [0, 0, 0, 0, 0, 0, 1]);
    talk(7, 154.755, true);
    talk(12, 453.5, true);
    await settle();
    expect(engine.startSirenForPlayer.mock.calls).toEqual([['7', 'wail'], ['12', undefined]]);
    expect(engine.startHeliForPlayer.mock.calls).toEqual([['7']]);
    talk(7, 154.755, false);
    expect(engine.stopSirenForPlayer.mock.calls).toEqual([['7']]);
    expect(engine.stopHeliForPlayer.mock.calls).toEqual([['7']]);
  });

  test('nothing starts with the transmission effects off', async () => {
    core.playTransmissionEffects = false;
    link.emit('updateSirenList', { 7: 'wail' });
    talk(7, 154.755, true);
    await settle();
    expect(engine.startSirenForPlayer).not.toHaveBeenCalled();
  });

  test.each([
    ['an array holds player i+1 at index i', ['yelp', 0, true, null, ''], [['1', 'yelp'], ['3', true]]],
    ['an object is keyed by player id', { 5: 'wail', 6: false, 9: 1 }, [['5', 'wail'], ['9', true]]],
  ])('siren list: %s', (_name, list, expected) => {
    link.emit('updateSirenList', list);
    expect([...core.sirenList]).toEqual(expected);
  });

  test('a new siren list changes, stops, and leaves newly listed players silent until they talk', () => {
    link.emit('updateSirenList', { 1: 'wail', 2: 'yelp', 3: true });
    link.emit('updateSirenList', { 1: 'wail', 2: 'phaser', 4: true });
    expect(engine.changeSirenForPlayer.mock.calls).toEqual([['2', 'phaser']]);
    expect(engine.stopSirenForPlayer.mock.calls).toEqual([['3']]);
    expect(engine.startSirenForPlayer).not.toHaveBeenCalled();
  });

  test('a new helicopter list stops the players no longer on it', () => {
    link.emit('updateHeliList', { 1: true, 2: true });
    link.emit('updateHeliList', { 2: true });
    expect(engine.stopHeliForPlayer.mock.calls).toEqual([['1']]);
  });

  test('without an engine the lists are only kept', () => {
    fake.audio.engine = undefined;
    link.emit('updateSirenList', { 1: 'wail' });
    link.emit('updateSirenList', {});
    expect(core.sirenList.size).toBe(0);
    expect(fake.audio.engine).toBeUndefined();
  });

  test.each([
    ['a text', 'wail'],
    ['a number', 5],
    ['null', null],
  ])('a list that is %s lists nobody: the sounds of those listed before stop, with a log line', (_, shape) => {
    link.emit('updateSirenList', { 1: 'wail' });
    link.emit('updateHeliList', { 2: true });
    link.emit('updateSirenList', shape);
    link.emit('updateHeliList', shape);
    expect([core.sirenList.size, core.heliList.size]).toEqual([0, 0]);
    expect(engine.stopSirenForPlayer.mock.calls).toEqual([['1']]);
    expect(engine.stopHeliForPlayer.mock.calls).toEqual([['2']]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Taking updateSirenList as empty: neither a list nor an object');
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Taking updateHeliList as empty: neither a list nor an object');
  });
});

describe('gunshots', () => {
  test.each([
    [undefined, 0.35],
    [0, 0.35],
    [75, 0.175],
    [111, 0.09],
    [500, 0.09],
  ])('at distance %s the volume is %s', (distance, volume) => {
    expect(gunshotVolume(distance)).toBeCloseTo(volume, 2);
  });

  test.each([
    ['a shot without a talker always plays', {}, true],
    ['a shot of a player on the joined channel', { serverId: 7 }, true],
    ['a shot of a player on a scanned channel', { serverId: 40, distance: 75 }, true],
    ['a shot of the followed talker', { serverId: 99 }, true, () => void (core.followedTalker = 99)],
    ['a shot of a player on no monitored channel', { serverId: 12 }, false],
    ['no shot with the effects off', {}, false, () => void (core.playTransmissionEffects = false)],
  ] as Array<[string, { serverId?: number; distance?: number }, boolean, (() => void)?]>)('%s', async (_name, shot, plays, setup) => {
    setup?.();
    link.emit('gunshotDuringTransmission', shot);
    await settle();
    expect(engine.playGunshot).toHaveBeenCalledTimes(plays ? 1 : 0);
    if (plays) expect(engine.playGunshot.mock.calls[0][0]).toBeCloseTo(gunshotVolume(shot.distance), 5);
  });
});

describe('transmission records', () => {
  test('a talk opens a record for the channel and its zone, and its stop closes it', () => {
    const start = Date.now();
    talk(7, 154.755, true);
    vi.advanceTimersByTime(4200);
    talk(7, 154.755, false);
    expect(unwrap(dispatchState).transmissions).toEqual([
      {
        id: `7_154.755_${start}`,
        speakerId: '7',
        speakerName: 'Officer Reyes',
        nacId: '141',
        channelName: 'Dispatch 1',
        zoneName: 'County',
        frequency: '154.755',
        startTime: start,
        endTime: start + 4200,
        crossChannel: false,
      },
    ]);
  });

  test.each([
    ['a listed name', 31, 155.1, 'Medic 4', 'Tac 2', 'County'],
    ['the player cache for a placeholder row', 41, 465.5, 'Ladder 9', 'Fire', 'City'],
    ['the placeholder when nothing is known', 77, 154.755, 'Player 77', 'Dispatch 1', 'County'],
    ['the frequency itself when no channel matches', 7, 100.5, 'Officer Reyes', '100.5', ''],
    ['the last of the matching channels', 40, 465.5, 'Engine 2', 'Fire', 'City'],
    ['a trunked channel by its range', 40, 462, 'Engine 2', 'Trunk', 'County'],
  ])('names from %s', (_name, id, frequency, speakerName, channelName, zoneName) => {
    playerInfoCache.set(41, { name: 'Ladder 9', nacId: '293' });
    talk(id, frequency, true);
    expect(dispatchState.transmissions[0]).toMatchObject({ speakerName, channelName, zoneName });
  });

  test.each([
    ['its own channel push-to-talk', own, '155.1', true],
    ['its own main transmission', own, '154.755', false],
    ['another talker on the push-to-talk channel', 31, '155.1', false],
  ])('the cross-channel flag: %s', (_name, id, frequency, crossChannel) => {
    setDispatchState({ channelPttActive: true, channelPttFrequency: '155.1' });
    talk(id, frequency, true);
    expect(dispatchState.transmissions[0].crossChannel).toBe(crossChannel);
  });

  test('newest first, never more than 100', () => {
    for (let i = 1; i <= 101; i++) {
      vi.advanceTimersByTime(1);
      talk(i, 154.755, true);
    }
    expect(dispatchState.transmissions).toHaveLength(100);
    expect(dispatchState.transmissions[0].speakerId).toBe('101');
    expect(dispatchState.transmissions[99].speakerId).toBe('2');
  });

  test('a stop closes the live record of that talker on that frequency only', () => {
    talk(7, 154.755, true);
    vi.advanceTimersByTime(10);
    talk(7, 155.1, true);
    vi.advanceTimersByTime(10);
    talk(12, 154.755, true);
    talk(7, 154.755, false);
    expect(dispatchState.transmissions.map((r) => [r.speakerId, r.frequency, r.endTime === null])).toEqual([
      ['12', '154.755', true],
      ['7', '155.1', true],
      ['7', '154.755', false],
    ]);
  });

  test('a repeated start of a talker on a channel closes the record before it, which would never close otherwise', () => {
    const start = Date.now();
    talk(7, 154.755, true);
    talk(7, 155.1, true);
    vi.advanceTimersByTime(250);
    talk(7, 154.755, true);
    vi.advanceTimersByTime(100);
    talk(7, 154.755, false);
    expect(dispatchState.transmissions.map((r) => [r.frequency, r.startTime - start, r.endTime === null ? null : r.endTime - start])).toEqual([
      ['154.755', 250, 350],
      ['155.1', 0, null],
      ['154.755', 0, 250],
    ]);
  });

  test('a drop of the link closes every live record: their stops went with it', () => {
    const start = Date.now();
    talk(7, 154.755, true);
    talk(12, 155.1, true);
    vi.advanceTimersByTime(400);
    link.drop();
    expect(dispatchState.transmissions.map((r) => r.endTime === null ? null : r.endTime - start)).toEqual([400, 400]);
  });

  test('with the log disabled a talk opens nothing and a stop closes nothing', () => {
    talk(7, 154.755, true);
    setDispatchState('settings', 'transmissionLogEnabled', false);
    talk(7, 154.755, false);
    talk(31, 155.1, true);
    expect(dispatchState.transmissions.map((r) => [r.speakerId, r.endTime])).toEqual([['7', null]]);
  });
});

describe('configUpdate', () => {
  test.each([
    ['flags present switch effects', { playTransmissionEffects: false, analogTransmissionEffects: 0 }, [false, true]],
    ['absent flags keep them', {}, [true, true]],
    ['only false switches off', { playTransmissionEffects: 'no', analogTransmissionEffects: false }, [true, false]],
  ])('%s', (_, update, flags) => {
    onConfigUpdate(update);
    expect([core.playTransmissionEffects, core.analogTransmissionEffects]).toEqual(flags);
    expect(console.log).toHaveBeenCalledWith('[dispatch] Received real-time config update from admin');
  });

  test('effect settings wait for the engine, or go to it when it exists', () => {
    fake.audio.engine = undefined;
    onConfigUpdate({ radioFx: { highpass: 300 } });
    expect(core.pendingRadioFx).toEqual({ highpass: 300 });
    engine = fake.createEngine();
    onConfigUpdate({ radioFx: { highpass: 400 } });
    expect(engine.setRadioFxConfig).toHaveBeenCalledWith({ highpass: 400 });
  });

  test('a P25 server puts the engine on the P25 path with the vocoder module from the server', async () => {
    onConfigUpdate({ radioFx: { p25Enabled: true } });
    await settle();
    expect(fake.audio.enableP25).toHaveBeenCalledWith(engine, '/radio/imbe_vocoder.wasm');
  });

  test('sounds already running are not stopped when the effects go off; later talkers get none', async () => {
    link.emit('updateSirenList', { 7: 'wail' });
    talk(7, 154.755, true);
    link.emit('configUpdate', { playTransmissionEffects: false });
    talk(12, 453.5, true);
    await settle();
    expect(engine.stopSirenForPlayer).not.toHaveBeenCalled();
    expect(tones()).toEqual(['TX_START']);
  });
});

describe('received P25 voice while the P25 patch of the engine loads', () => {
  /** What reached the engine, each marked with the path that took it: "p25" once the patch is applied. */
  let reached: string[];
  let finishPatch: (failure?: Error) => void;

  beforeEach(() => {
    reached = [];
    let patched = false;
    fake.audio.enableP25.mockImplementation(
      () =>
        new Promise<void>((resolve, reject) => {
          finishPatch = (failure) => {
            if (failure) return reject(failure);
            patched = true;
            resolve();
          };
        }),
    );
    engine.playAudio.mockImplementation((key, data) => void reached.push(`${patched ? 'p25' : 'own'} ${key} ${data}`));
  });

  const startPatch = async () => {
    link.emit('configUpdate', { radioFx: { p25Enabled: true } });
    await settle();
    expect(fake.audio.enableP25).toHaveBeenCalledTimes(1);
  };

  test('packets that arrive meanwhile wait and reach the patched path in arrival order, a recorder chunk behind them too', async () => {
    await startPatch();
    voice(7, 154.755, 'a', 'imbe');
    voice(31, '155.1', 'x', 'imbe');
    voice(7, 154.755, 'b', 'opus');
    voice(7, 154.755, 'c', 'imbe');
    await settle();
    expect(reached).toEqual([]);
    finishPatch();
    await settle();
    voice(7, 154.755, 'd', 'imbe');
    await settle();
    expect(reached).toEqual(['p25 voice_7 a', 'p25 voice_31 x', 'p25 voice_7 b', 'p25 voice_7 c', 'p25 voice_7 d']);
  });

  test('with no patch pending, or nothing held, voice goes to the engine at once', async () => {
    voice(7, 154.755, 'a', 'imbe');
    await settle();
    expect(reached).toEqual(['own voice_7 a']);
    await startPatch();
    voice(7, 154.755, 'b', 'opus');
    await settle();
    expect(reached).toEqual(['own voice_7 a', 'own voice_7 b']);
  });

  test('a failed patch passes the held packets on to the engine as they are', async () => {
    await startPatch();
    voice(7, 154.755, 'a', 'imbe');
    voice(7, 154.755, 'b', 'imbe');
    await settle();
    expect(reached).toEqual([]);
    finishPatch(new Error('module not loaded'));
    await settle();
    expect(reached).toEqual(['own voice_7 a', 'own voice_7 b']);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] P25 voice path not enabled:', 'module not loaded');
  });

  test('packets held when the link drops are not played on the next one', async () => {
    await startPatch();
    voice(7, 154.755, 'a', 'imbe');
    link.drop();
    finishPatch();
    await settle();
    expect(reached).toEqual([]);
  });
});

test('a flood of talk toggles on the joined channel starts at most ten sounds a second, and every stop still runs', async () => {
  for (let i = 0; i < 1000; i++) talk(7, 154.755, i % 2 === 0);
  await settle();
  const started = tones().filter((t) => t === 'TX_START').length + engine.startTransmissionAudio.mock.calls.length;
  expect(started + tones().filter((t) => t === 'TX_END').length).toBe(maxSoundStartsPerSecond);
  expect(engine.stopTransmissionAudio).toHaveBeenCalledTimes(500);
  expect([core.followedTalker, core.mainChannelBusy]).toEqual([null, false]);
});
