import { unwrap } from 'solid-js/store';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { disconnectSocket } from '../lifecycle';
import { ports } from '../ports';
import { core, dispatchState, setDispatchState } from '../state';
import { installFakePorts, openLiveLink, silenceConsole, type FakeEngine, type FakeLink, type FakePorts } from '../testing/fakePorts';
import { onRadioBoard } from '../testing/radioBoard';
import { patchedChannelPttText, startChannelPtt, startPtt, stopChannelPtt, stopPtt } from './ptt';

let fake: FakePorts;
let link: FakeLink;
let engine: FakeEngine;

/** Lets the steps that wait for the engine and the microphone run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

/** What the server received of the transmissions: setTalking and voice, in order. */
function sent(): unknown[] {
  return link.delivered
    .filter(([name]) => name === 'setTalking' || name === 'voice')
    .map(([name, payload]) => (name === 'voice' ? ['voice', (payload as { data: string }).data, (payload as { frequency: string }).frequency] : [name, payload]));
}

function ownUserTransmitting(): boolean {
  return unwrap(dispatchState).zones[0].channels[0].users[0].transmitting;
}

function tones(): string[] {
  return engine.playTone.mock.calls.map(([name]) => name);
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakePorts();
  engine = fake.createEngine();
  silenceConsole();
  onRadioBoard();
  link = openLiveLink(fake);
});

afterEach(() => {
  disconnectSocket();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('main push-to-talk', () => {
  test('keys the joined channel, sends each chunk on the channel of that moment, and ends 350 ms after the release', async () => {
    startPtt();
    expect(sent()).toEqual([['setTalking', true]]);
    expect([dispatchState.pttActive, dispatchState.voiceStatus, core.mainChannelBusy, ownUserTransmitting()]).toEqual([true, 'TRANSMITTING', true, true]);
    await settle();
    expect(tones()).toEqual(['PTT']);
    expect(engine.ensureMicStream).toHaveBeenCalledTimes(1);
    expect(engine.startRecording).toHaveBeenCalledTimes(1);

    engine.chunk('c1');
    await settle();
    setDispatchState('currentChannel', '155.1');
    engine.chunk('c2');
    await settle();
    setDispatchState('currentChannel', '154.755');

    stopPtt();
    expect([dispatchState.pttActive, dispatchState.voiceStatus, ownUserTransmitting()]).toEqual([false, 'MUTED', true]);
    await vi.advanceTimersByTimeAsync(200);
    expect(tones()).toEqual(['PTT', 'PTT_END']);
    engine.chunk('tail chunk');
    await vi.advanceTimersByTimeAsync(149);
    expect(sent()).not.toContainEqual(['setTalking', false]);
    expect(engine.stopRecording).not.toHaveBeenCalled();

    engine.flushP25.mockResolvedValueOnce({ data: 'p25 tail', encoding: 'imbe' });
    await vi.advanceTimersByTimeAsync(1);
    expect(engine.stopRecording).toHaveBeenCalledTimes(1);
    expect(engine.flushP25).toHaveBeenCalledTimes(1);
    // The recorder's last chunk arrives after its stop and still goes out.
    engine.chunk('last chunk');
    await settle();
    expect(sent()).toEqual([
      ['setTalking', true],
      ['voice', 'c1', '154.755'],
      ['voice', 'c2', '155.1'],
      ['voice', 'tail chunk', '154.755'],
      ['setTalking', false],
      ['voice', 'p25 tail', '154.755'],
      ['voice', 'last chunk', '154.755'],
    ]);
    expect(link.delivered.find(([name, p]) => name === 'voice' && (p as { data: string }).data === 'p25 tail')?.[1]).toEqual({
      data: 'p25 tail',
      encoding: 'imbe',
      frequency: '154.755',
    });
    expect([core.mainChannelBusy, ownUserTransmitting()]).toEqual([false, false]);
  });

  test.each([
    ['a usable microphone', true, 'LISTENING'],
    ['no microphone', false, 'MUTED'],
  ])('after the release with %s the voice status is %s', (_name, micReady, status) => {
    setDispatchState('micReady', micReady);
    startPtt();
    stopPtt();
    expect(dispatchState.voiceStatus).toBe(status);
  });
});

describe('channel push-to-talk', () => {
  test('keys one channel without marking the own row, and every chunk carries that channel', async () => {
    startChannelPtt('155.1');
    expect(sent()).toEqual([['setTalking', { state: true, frequency: '155.1' }]]);
    expect([dispatchState.channelPttActive, dispatchState.channelPttFrequency, dispatchState.voiceStatus]).toEqual([true, '155.1', 'TRANSMITTING']);
    expect([core.mainChannelBusy, ownUserTransmitting()]).toEqual([true, false]);
    await settle();
    expect(tones()).toEqual(['PTT']);
    engine.chunk('c1');
    await settle();
    stopChannelPtt();
    expect([dispatchState.channelPttActive, dispatchState.channelPttFrequency]).toEqual([false, '']);
    engine.flushP25.mockResolvedValueOnce({ data: 'p25 tail', encoding: 'imbe' });
    await vi.advanceTimersByTimeAsync(350);
    expect(tones()).toEqual(['PTT', 'PTT_END']);
    engine.chunk('last chunk');
    await settle();
    expect(sent()).toEqual([
      ['setTalking', { state: true, frequency: '155.1' }],
      ['voice', 'c1', '155.1'],
      ['setTalking', { state: false, frequency: '155.1' }],
      ['voice', 'p25 tail', '155.1'],
      ['voice', 'last chunk', '155.1'],
    ]);
    expect(core.mainChannelBusy).toBe(false);
  });
});

describe('what does nothing', () => {
  const cases: Array<[string, () => void, string[]]> = [
    ['startPtt without a joined channel', () => (setDispatchState('currentChannel', ''), startPtt()), []],
    ['startPtt while the main push-to-talk is keyed', () => (startPtt(), (link.delivered.length = 0), startPtt()), []],
    ['startPtt during a channel push-to-talk', () => (startChannelPtt('155.1'), (link.delivered.length = 0), startPtt()), []],
    ['startChannelPtt during the main push-to-talk', () => (startPtt(), (link.delivered.length = 0), startChannelPtt('155.1')), []],
    ['startChannelPtt without a channel', () => startChannelPtt(''), []],
    ['startChannelPtt on a channel patched with the joined one', () => startChannelPtt('453.5'), [patchedChannelPttText]],
    ['stopPtt while not keyed', () => stopPtt(), []],
    ['stopChannelPtt while not keyed', () => stopChannelPtt(), []],
    ['stopChannelPtt during the main push-to-talk', () => (startPtt(), (link.delivered.length = 0), stopChannelPtt()), []],
  ];
  test.each(cases)('%s', async (_name, act, toasts) => {
    act();
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent()).toEqual([]);
    expect(fake.toasts.map((t) => [t.title, t.type])).toEqual(toasts.map((t) => [t, 'warning']));
  });
});

describe('failures', () => {
  test('without a microphone stream nothing is recorded; setTalking still goes out both ways', async () => {
    engine.micAvailable = false;
    startPtt();
    await settle();
    expect(engine.startRecording).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalledWith('[dispatch] No microphone stream: this transmission carries no voice');
    stopPtt();
    await vi.advanceTimersByTimeAsync(350);
    expect(sent()).toEqual([['setTalking', true], ['setTalking', false]]);
  });

  test('a release before the microphone opened starts no recording', async () => {
    let open!: (ok: boolean) => void;
    engine.ensureMicStream.mockImplementationOnce(() => new Promise((resolve) => (open = resolve)));
    startPtt();
    await settle();
    stopPtt();
    open(true);
    await vi.advanceTimersByTimeAsync(350);
    expect(engine.startRecording).not.toHaveBeenCalled();
  });

  test('a release before the engine was made still stops it once it is made, after the start has asked for the microphone', async () => {
    fake.audio.engine = undefined;
    let make!: () => void;
    const made = new Promise<void>((resolve) => (make = resolve));
    const ensure = ports.audio.ensure;
    ports.audio.ensure = async () => {
      await made;
      return ensure();
    };
    startPtt();
    await settle();
    stopPtt();
    await vi.advanceTimersByTimeAsync(350);
    make();
    await settle();
    const late = fake.audio.engine!;
    expect(late.stopRecording).toHaveBeenCalledTimes(1);
    expect(late.ensureMicStream.mock.invocationCallOrder[0]).toBeLessThan(late.stopRecording.mock.invocationCallOrder[0]);
    expect(late.startRecording).not.toHaveBeenCalled();
  });

  test('an engine that cannot be made loses the tones and the voice, not the transmission', async () => {
    fake.audio.engine = undefined;
    fake.audio.failCreation = new Error('no audio here');
    startPtt();
    await settle();
    expect(dispatchState.pttActive).toBe(true);
    stopPtt();
    await vi.advanceTimersByTimeAsync(350);
    expect(sent()).toEqual([['setTalking', true], ['setTalking', false]]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] Tone PTT failed: no audio here');
  });

  test('a chunk the engine cannot convert is dropped with a log line', async () => {
    startPtt();
    await settle();
    engine.processRecordingChunk.mockResolvedValueOnce(null).mockRejectedValueOnce(new Error('bad chunk'));
    engine.chunk('nothing');
    engine.chunk('broken');
    engine.chunk('good');
    await settle();
    expect(sent()).toEqual([['setTalking', true], ['voice', 'good', '154.755']]);
    expect(console.warn).toHaveBeenCalledWith('[dispatch] A voice chunk was dropped:', 'bad chunk');
  });
});

describe('a new start during the tail of the last push-to-talk', () => {
  test('ends the pending tail at once, and the new transmission keeps its own channel', async () => {
    startPtt();
    await settle();
    stopPtt();
    await vi.advanceTimersByTimeAsync(100);
    startChannelPtt('155.1');
    expect(sent()).toEqual([['setTalking', true], ['setTalking', false], ['setTalking', { state: true, frequency: '155.1' }]]);
    expect(engine.stopRecording).toHaveBeenCalledTimes(1);
    await settle();
    expect(engine.startRecording).toHaveBeenCalledTimes(2);
    engine.chunk('new chunk');
    // The old tail's time passes: nothing of it runs a second time.
    await vi.advanceTimersByTimeAsync(400);
    expect(sent().slice(3)).toEqual([['voice', 'new chunk', '155.1']]);
    expect([core.mainChannelBusy, dispatchState.channelPttActive, ownUserTransmitting()]).toEqual([true, true, false]);
  });

  test('a re-key while the microphone still opens records only the new transmission', async () => {
    let open!: (ok: boolean) => void;
    engine.ensureMicStream.mockImplementationOnce(() => new Promise((resolve) => (open = resolve)));
    startChannelPtt('155.1');
    await settle();
    stopChannelPtt();
    startPtt();
    open(true);
    await settle();
    expect(engine.startRecording).toHaveBeenCalledTimes(1);
    engine.chunk('c1');
    await settle();
    expect(sent().at(-1)).toEqual(['voice', 'c1', '154.755']);
  });
});

describe('receive audio after the tail', () => {
  test.each([
    ['a followed scanned talker still talking is heard again', 31, true, ['155.1'], 1],
    ['not with the analog noise off', 31, false, ['155.1'], 0],
    ['not when nobody is followed', null, true, ['155.1'], 0],
    ['not when the followed talker is not on a scanned channel', 31, true, [], 0],
  ] as const)('%s', async (_name, followed, analog, scanned, starts) => {
    setDispatchState('scannedChannels', [...scanned]);
    setDispatchState('zones', 0, 'channels', 1, 'users', 0, 'transmitting', true);
    startPtt();
    core.followedTalker = followed;
    core.analogTransmissionEffects = analog;
    stopPtt();
    await vi.advanceTimersByTimeAsync(350);
    expect(engine.startTransmissionAudio).toHaveBeenCalledTimes(starts);
  });
});
