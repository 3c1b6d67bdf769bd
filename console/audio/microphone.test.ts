import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBiquad, FakeCompressor, FakeContext, FakeGain, FakeStreamNode, pathFrom, type FakeNode } from './fakeAudio';
import { startedEngine as startedEngineOf, useFakeAudioPlatform } from './testEngine';

vi.mock('./howlerAdapter', async () => (await import('./fakeAudio')).fakeLibraryModule());

const { AudioManager } = await import('./AudioManager');
type Engine = InstanceType<typeof AudioManager>;

// ---- The platform's microphone side ----

class FakeTrack extends EventTarget {
  readonly kind = 'audio';
  readyState: 'live' | 'ended' = 'live';
  stopped = 0;
  constructor(readonly deviceId: string) {
    super();
  }
  stop() {
    this.readyState = 'ended';
    this.stopped += 1;
  }
  getSettings() {
    return { deviceId: this.deviceId };
  }
  /** The device went away. */
  lose() {
    this.readyState = 'ended';
    this.dispatchEvent(new Event('ended'));
  }
}

class FakeStream {
  readonly track: FakeTrack;
  constructor(deviceId: string) {
    this.track = new FakeTrack(deviceId);
  }
  getTracks() {
    return [this.track];
  }
  getAudioTracks() {
    return [this.track];
  }
}

const device = (kind: string, deviceId: string, label = '') => ({ kind, deviceId, label, groupId: 'g' }) as MediaDeviceInfo;

class FakeMediaDevices extends EventTarget {
  devices: MediaDeviceInfo[] = [device('audioinput', 'default', 'Default - Microphone (Desk USB)'), device('audioinput', 'desk', 'Microphone (Desk USB)')];
  enumerations = 0;
  /** Answers of the next enumerations; a thrown error fails that call. */
  enumerationPlan: Array<MediaDeviceInfo[] | Error | DOMException> = [];
  streams: FakeStream[] = [];
  requests: MediaStreamConstraints[] = [];
  /** Failures of the next stream requests, in order. */
  refusals: Error[] = [];
  /** When set, stream requests wait until the test resolves them. */
  hold = false;
  private held: Array<() => void> = [];

  async enumerateDevices() {
    this.enumerations += 1;
    const planned = this.enumerationPlan.shift();
    if (planned && !Array.isArray(planned)) throw planned;
    return planned ?? this.devices;
  }
  async getUserMedia(constraints: MediaStreamConstraints) {
    this.requests.push(constraints);
    if (this.hold) await new Promise<void>((r) => this.held.push(r));
    const refusal = this.refusals.shift();
    if (refusal) throw refusal;
    const audio = constraints.audio as { deviceId?: { ideal: string } };
    const stream = new FakeStream(audio.deviceId?.ideal ?? 'default');
    this.streams.push(stream);
    return stream as unknown as MediaStream;
  }
  release() {
    this.held.splice(0).forEach((r) => r());
  }
}

class FakeRecorder {
  static supported = new Set(['audio/webm; codecs=opus', 'audio/webm']);
  static made: FakeRecorder[] = [];
  static isTypeSupported(type: string) {
    return FakeRecorder.supported.has(type);
  }
  state: 'inactive' | 'recording' = 'inactive';
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  startedAt = 0;
  /** Length in ms of each block it handed over. */
  blocks: number[] = [];
  constructor(readonly stream: unknown, readonly options: MediaRecorderOptions) {
    FakeRecorder.made.push(this);
  }
  start(timeslice?: number) {
    if (timeslice !== undefined) throw new Error('the recorder is started without a time slice');
    this.state = 'recording';
    this.startedAt = Date.now();
  }
  stop() {
    this.state = 'inactive';
    const ms = Date.now() - this.startedAt;
    this.blocks.push(ms);
    const label = `block ${this.blocks.length}: ${ms} ms`;
    const data = Object.assign(new Blob([label], { type: this.options.mimeType ?? 'audio/webm;codecs=opus' }), { label });
    // The platform hands the block over after the stop call has returned.
    setTimeout(() => this.ondataavailable?.({ data }), 0);
  }
  fail(error?: { name: string; message: string }) {
    this.onerror?.(Object.assign(new Event('error'), error ? { error } : {}));
  }
}

let devices: FakeMediaDevices;
let permission: { state: string } | Error;
// The recorder hands blocks over through jsdom's own event plumbing, which must keep running.
const logs = useFakeAudioPlatform({ timers: { toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] } });

beforeEach(() => {
  FakeRecorder.made = [];
  FakeRecorder.supported = new Set(['audio/webm; codecs=opus', 'audio/webm']);
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  devices = new FakeMediaDevices();
  permission = { state: 'granted' };
  vi.stubGlobal('navigator', {
    mediaDevices: devices,
    permissions: {
      query: async () => {
        if (permission instanceof Error) throw permission;
        return permission;
      },
    },
  });
});

async function startedEngine(): Promise<{ engine: Engine; errors: Array<{ error: string; message: string; fullError: unknown }> }> {
  const engine = await startedEngineOf(() => new AudioManager());
  const errors: Array<{ error: string; message: string; fullError: unknown }> = [];
  engine.onMicrophoneError = (e) => errors.push(e);
  return { engine, errors };
}

const allLogs = () => [...logs.log, ...logs.warn, ...logs.error];

describe('setupMicrophone', () => {
  const failures = [
    {
      name: 'no device enumeration',
      arrange: () => vi.stubGlobal('navigator', { permissions: navigator.permissions }),
      error: 'MediaDevices API not available',
      message: 'Microphone access is not available. Check your microphone settings in FiveM.',
      fullError: 'MediaDevices API not available in this browser',
      line: undefined,
    },
    {
      name: 'permission denied',
      arrange: () => (permission = { state: 'denied' }),
      error: 'Microphone permission denied',
      message: 'Microphone access is permanently denied. Please enable microphone permissions in FiveM settings.',
      fullError: 'Permission state: denied',
      line: '[mic] Permission permanently denied',
    },
    {
      name: 'enumeration failing every time',
      arrange: () => (devices.enumerationPlan = [1, 2, 3, 4].map(() => new DOMException('device list broken', 'AbortError'))),
      error: 'Failed to enumerate audio devices',
      message: 'Error accessing audio devices. Ensure microphone permissions are granted.',
      fullError: 'AbortError: device list broken',
      line: '[mic] Device enumeration failed (attempt 3/4), retrying...',
    },
    {
      name: 'no inputs even after the probe',
      arrange: () => (devices.enumerationPlan = [[device('audiooutput', 'speakers')], []]),
      error: 'No microphones found',
      message: 'No microphones were detected. Please connect a microphone and try again.',
      fullError: 'enumerateDevices returned 0 audioinput devices after permission probe',
      line: '[mic] No audio inputs found, requesting permission probe...',
    },
    {
      name: 'the probe refused',
      arrange: () => {
        devices.enumerationPlan = [[]];
        devices.refusals = [new DOMException('Permission denied', 'NotAllowedError')];
      },
      error: 'Microphone permission denied',
      message: 'Microphone access was denied. Please grant permission and try again.',
      fullError: 'NotAllowedError: Permission denied',
      line: '[mic] No audio inputs found, requesting permission probe...',
    },
  ];

  it.each(failures)('$name: false, with the error reported once', async ({ arrange, error, message, fullError, line }) => {
    const { engine, errors } = await startedEngine();
    arrange();
    await expect(engine.setupMicrophone()).resolves.toBe(false);
    expect(errors).toEqual([{ error, message, fullError }]);
    if (line) expect(allLogs()).toContain(line);
    expect(engine.micStreamReady).toBe(false);
  });

  it('retries a failing enumeration three times at once, logging each attempt, and succeeds on the fourth', async () => {
    const { engine, errors } = await startedEngine();
    devices.enumerationPlan = [1, 2, 3].map(() => new Error('busy'));
    await expect(engine.setupMicrophone()).resolves.toBe(true);
    expect(logs.warn.filter((l) => l.startsWith('[mic] Device enumeration failed'))).toEqual([
      '[mic] Device enumeration failed (attempt 1/4), retrying...',
      '[mic] Device enumeration failed (attempt 2/4), retrying...',
      '[mic] Device enumeration failed (attempt 3/4), retrying...',
    ]);
    expect(errors).toEqual([]);
  });

  it('logs the permission state, goes on when the query fails, and opens no stream', async () => {
    const { engine } = await startedEngine();
    await expect(engine.setupMicrophone()).resolves.toBe(true);
    expect(logs.log).toContain('[mic] Permission state: granted');
    permission = new TypeError('microphone is not a permission name here');
    await expect(engine.setupMicrophone()).resolves.toBe(true);
    expect(logs.warn.some((l) => l.startsWith('[mic] Could not check microphone permissions:'))).toBe(true);
    expect(devices.requests).toEqual([]);
    expect(engine.micStreamReady).toBe(false);
  });

  it('a probe that finds inputs stops its stream at once and succeeds', async () => {
    const { engine } = await startedEngine();
    devices.enumerationPlan = [[]];
    await expect(engine.setupMicrophone()).resolves.toBe(true);
    expect(devices.requests[0]).toEqual({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    expect(devices.streams[0].track.stopped).toBe(1);
  });

  const listings = [
    {
      name: 'one microphone under three ids is listed once, by its default id',
      inputs: [
        device('audioinput', 'x1', 'Microphone (Desk USB)'),
        device('audioinput', 'communications', 'Communications - Microphone (Desk USB)'),
        device('audioinput', 'default', 'Default - Microphone (Desk USB)'),
      ],
      listed: [{ deviceId: 'default', label: 'Default - Microphone (Desk USB)' }],
    },
    {
      name: 'unnamed inputs get numbered labels and stay apart',
      inputs: [device('audioinput', 'a'), device('videoinput', 'cam'), device('audioinput', 'b')],
      listed: [
        { deviceId: 'a', label: 'Microphone 1' },
        { deviceId: 'b', label: 'Microphone 2' },
      ],
    },
    {
      name: 'names without parentheses group after their prefix is dropped, first met first',
      inputs: [
        device('audioinput', 'h1', 'Headset'),
        device('audioinput', 'b1', 'Microphone Boom'),
        device('audioinput', 'h2', '- Microphone Headset'),
        device('audioinput', 'communications', 'Boom'),
      ],
      listed: [
        { deviceId: 'h1', label: 'Headset' },
        { deviceId: 'communications', label: 'Boom' },
      ],
    },
  ];

  it.each(listings)('$name', async ({ inputs, listed }) => {
    const { engine } = await startedEngine();
    const seen: unknown[] = [];
    engine.onMicrophonesAvailable = (list) => seen.push(list);
    devices.devices = inputs;
    await engine.setupMicrophone();
    expect(seen).toEqual([listed]);
  });

  it('a new device id releases a held stream, even while recording; the same id does not', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone('desk');
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    await engine.setupMicrophone('desk');
    expect(engine.micStreamReady).toBe(true);
    await engine.setupMicrophone('other');
    expect([engine.micStreamReady, engine.lastMicDeviceId, devices.streams[0].track.stopped]).toEqual([false, 'other', 1]);
  });
});

describe('ensureMicStream', () => {
  it('asks for the unprocessed mono stream of the remembered device and builds the chain', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone('desk');
    await expect(engine.ensureMicStream()).resolves.toBe(true);
    expect(devices.requests).toEqual([
      {
        audio: {
          echoCancellation: false,
          noiseSuppression: false,
          autoGainControl: false,
          channelCount: 1,
          sampleRate: { ideal: 48000 },
          latency: { ideal: 0 },
          deviceId: { ideal: 'desk' },
        },
      },
    ]);
    expect(engine.micStreamReady).toBe(true);
    await expect(engine.ensureMicStream()).resolves.toBe(true);
    expect(devices.requests).toHaveLength(1);
  });

  it('two callers at once share one acquisition', async () => {
    const { engine } = await startedEngine();
    devices.hold = true;
    const both = Promise.all([engine.ensureMicStream(), engine.ensureMicStream('desk')]);
    await vi.advanceTimersByTimeAsync(0);
    devices.release();
    await expect(both).resolves.toEqual([true, true]);
    expect(devices.requests).toHaveLength(1);
    expect(engine._acquirePromise).toBeNull();
  });

  it('a release while the request is pending stops the new stream and answers false', async () => {
    const { engine } = await startedEngine();
    devices.hold = true;
    const acquiring = engine.ensureMicStream();
    await vi.advanceTimersByTimeAsync(0);
    engine.releaseMicStream();
    devices.release();
    await expect(acquiring).resolves.toBe(false);
    expect(devices.streams[0].track.stopped).toBe(1);
    expect(engine.recording.stream).toBeNull();
  });

  const refusals = [
    {
      name: 'a device that no longer exists falls back to the default microphone',
      refusals: [new DOMException('deviceId', 'OverconstrainedError')],
      result: true,
      requests: 2,
      line: '[mic] Device constraint failed, falling back to default microphone',
      error: undefined,
    },
    {
      name: 'the fallback failing too',
      refusals: [new DOMException('deviceId', 'OverconstrainedError'), new DOMException('no device', 'NotFoundError')],
      result: false,
      requests: 2,
      line: '[mic] Fallback mic setup also failed:',
      error: { error: 'Microphone setup failed', message: 'Failed to access microphone even with default settings.', fullError: 'NotFoundError: no device' },
    },
    {
      name: 'a refused permission',
      refusals: [new DOMException('Permission denied', 'NotAllowedError')],
      result: false,
      requests: 1,
      line: '[audio] Microphone stream acquisition failed:',
      error: { error: 'Microphone setup failed', message: 'Failed to access microphone. Check permissions and try again.', fullError: 'NotAllowedError: Permission denied' },
    },
  ];

  it.each(refusals)('$name', async ({ refusals: planned, result, requests, line, error }) => {
    const { engine, errors } = await startedEngine();
    engine.lastMicDeviceId = 'gone';
    devices.refusals = [...planned];
    await expect(engine.ensureMicStream()).resolves.toBe(result);
    expect(devices.requests).toHaveLength(requests);
    if (requests === 2) expect((devices.requests[1].audio as MediaTrackConstraints).deviceId).toBeUndefined();
    expect(allLogs().some((l) => l.startsWith(line))).toBe(true);
    expect(errors).toEqual(error ? [error] : []);
    expect(engine.micStreamReady).toBe(result);
  });

  it('a lost device drops stream and chain, reports it, and tries again 2 s later', async () => {
    const { engine, errors } = await startedEngine();
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    devices.streams[0].track.lose();
    expect([engine.micStreamReady, engine.recording.isRecording, engine.micDestination]).toEqual([false, false, null]);
    expect(logs.warn).toContain('[mic] Audio track ended unexpectedly (device may have been disconnected)');
    expect(errors).toEqual([
      {
        error: 'Microphone disconnected',
        message: 'Your microphone was disconnected. Please reconnect it and re-open the radio to restore microphone access.',
        fullError: 'MediaStreamTrack ended event fired',
      },
    ]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(devices.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(devices.requests).toHaveLength(2);
    expect(engine.micStreamReady).toBe(true);
  });

  it('the end of a track of a stream released before is ignored', async () => {
    const { engine, errors } = await startedEngine();
    await engine.ensureMicStream();
    const old = devices.streams[0];
    engine.releaseMicStream();
    await engine.ensureMicStream();
    old.track.lose();
    expect(engine.micStreamReady).toBe(true);
    expect(errors).toEqual([]);
  });
});

describe('microphone processing chain', () => {
  it('runs source, high-pass, compressor, limiter, gain and the degradation stage into the recorded destination', async () => {
    const { engine } = await startedEngine();
    await engine.ensureMicStream();
    const tone = engine.toneAudioContext as unknown as FakeContext;
    const source = tone.of(FakeStreamNode).find((n) => n.kind === 'mediaStreamSource')!;
    expect(source.stream).toBe(devices.streams[0]);
    const path = pathFrom(source);
    expect(path.slice(1, 5)).toEqual([engine.micHighpass, engine.micCompressor, engine.micLimiter, engine.micGain]);
    expect(path[path.length - 1]).toBe(engine.micDestination);
    const signal = engine._micSignalNodes!;
    expect(path).toEqual(expect.arrayContaining([signal.highpass, signal.lowpass, signal.crusherGate, signal.volume]));

    const hp = engine.micHighpass as unknown as FakeBiquad;
    expect([hp.type, hp.frequency.value, hp.Q.value]).toEqual(['highpass', 80, 0.7]);
    const settings = (c: DynamicsCompressorNode | null) => {
      const n = c as unknown as FakeCompressor;
      return [n.threshold.value, n.knee.value, n.ratio.value, n.attack.value, n.release.value];
    };
    expect(settings(engine.micCompressor)).toEqual([-18, 12, 6, 0.02, 0.4]);
    expect(settings(engine.micLimiter)).toEqual([-3, 0, 20, 0.002, 0.08]);
    expect((engine.micGain as unknown as FakeGain).gain.value).toBe(1);
    // A full signal passes the degradation stage untouched.
    expect([(signal.lowpass as unknown as FakeBiquad).frequency.value, (signal.volume as unknown as FakeGain).gain.value]).toEqual([22050, 1]);
  });

  it('a release stops the tracks and takes every node apart', async () => {
    const { engine } = await startedEngine();
    await engine.ensureMicStream();
    const nodes: FakeNode[] = [engine.micHighpass, engine.micCompressor, engine.micLimiter, engine.micGain].map((n) => n as unknown as FakeNode);
    const generation = engine._acquireGeneration;
    engine.releaseMicStream();
    expect(nodes.every((n) => n.outputs.length === 0)).toBe(true);
    expect([engine.micHighpass, engine.micDestination, engine._micSignalNodes, engine.recording.stream]).toEqual([null, null, null, null]);
    expect(devices.streams[0].track.stopped).toBe(1);
    expect(engine._acquireGeneration).toBe(generation + 1);
  });
});

describe('recording', () => {
  async function recordingEngine() {
    const started = await startedEngine();
    await started.engine.ensureMicStream();
    const blobs: Blob[] = [];
    const texts = async () => blobs.map((b) => (b as Blob & { label: string }).label);
    return { ...started, texts, onChunk: (blob: Blob) => void blobs.push(blob) };
  }

  it('restarts the recorder every 300 ms, each stop handing over one block, the last one after the stop', async () => {
    const { engine, texts, onChunk } = await recordingEngine();
    expect(engine.startRecording(onChunk)).toBe(true);
    const recorder = FakeRecorder.made[0];
    expect(recorder.stream).toBe((engine.micDestination as unknown as FakeStreamNode).stream);
    expect(recorder.options).toEqual({ audioBitsPerSecond: 32000, mimeType: 'audio/webm; codecs=opus' });
    await vi.advanceTimersByTimeAsync(1000);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(0);
    expect(recorder.blocks).toEqual([300, 300, 300, 100]);
    expect(await texts()).toEqual(['block 1: 300 ms', 'block 2: 300 ms', 'block 3: 300 ms', 'block 4: 100 ms']);
    expect([engine.recording.isRecording, engine.recording.mediaRecorder, engine.recording.recordCycleTimer]).toEqual([false, null, null]);
  });

  it('a transmission shorter than 300 ms yields one block, delivered after the stop', async () => {
    const { engine, texts, onChunk } = await recordingEngine();
    engine.startRecording(onChunk);
    await vi.advanceTimersByTimeAsync(120);
    expect(await texts()).toEqual([]);
    engine.stopRecording();
    expect(await texts()).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(await texts()).toEqual(['block 1: 120 ms']);
  });

  it('a second start while recording answers true and keeps the first callback', async () => {
    const { engine } = await recordingEngine();
    const first = vi.fn();
    const second = vi.fn();
    engine.startRecording(first);
    expect(engine.startRecording(second)).toBe(true);
    await vi.advanceTimersByTimeAsync(301);
    expect([first.mock.calls.length, second.mock.calls.length, FakeRecorder.made.length]).toEqual([1, 0, 1]);
  });

  it('empty blocks are not handed on', async () => {
    const { engine } = await recordingEngine();
    const onChunk = vi.fn();
    engine.startRecording(onChunk);
    FakeRecorder.made[0].ondataavailable?.({ data: new Blob([]) });
    expect(onChunk).not.toHaveBeenCalled();
  });

  const mimes = [
    { supported: ['audio/webm; codecs=opus', 'audio/webm', 'audio/mp4'], chosen: 'audio/webm; codecs=opus' },
    { supported: ['audio/mp4', 'audio/ogg; codecs=opus'], chosen: 'audio/ogg; codecs=opus' },
    { supported: ['audio/mp4'], chosen: 'audio/mp4' },
    { supported: ['audio/wav'], chosen: undefined },
  ];

  it.each(mimes)('with $supported supported the recorder records $chosen', async ({ supported, chosen }) => {
    const { engine, onChunk } = await recordingEngine();
    FakeRecorder.supported = new Set(supported);
    engine.startRecording(onChunk);
    expect(FakeRecorder.made[0].options.mimeType).toBe(chosen);
    expect(logs.warn.includes('[mic] No preferred MIME type supported, falling back to browser default')).toBe(chosen === undefined);
  });

  it('without a chain it answers false, reports it and acquires in the background for the next press', async () => {
    const { engine, errors } = await startedEngine();
    expect(engine.startRecording(() => {})).toBe(false);
    expect(logs.error).toContain('[audio] No mic chain — stream was not acquired before PTT');
    expect(errors).toEqual([
      {
        error: 'Microphone not ready',
        message: 'Microphone is not set up. Open radio settings and select a microphone.',
        fullError: 'startRecording called but mic normalization chain does not exist',
      },
    ]);
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.micStreamReady).toBe(true);
    expect(engine.startRecording(() => {})).toBe(true);
  });

  const recorderErrors = [
    { name: 'an error it names', error: { name: 'InvalidStateError', message: 'track muted' }, line: 'InvalidStateError - track muted', full: 'InvalidStateError: track muted' },
    { name: 'an error without details', error: undefined, line: 'Unknown - MediaRecorder error', full: 'Unknown: MediaRecorder error' },
  ];

  it.each(recorderErrors)('a recorder error ($name) ends the cycle, is reported and re-acquires 2 s later', async ({ error, line, full }) => {
    const { engine, errors, onChunk } = await recordingEngine();
    engine.startRecording(onChunk);
    FakeRecorder.made[0].fail(error);
    expect(logs.error).toContain('[mic] MediaRecorder runtime error: ' + line);
    expect(engine.recording.isRecording).toBe(false);
    expect(errors.map((e) => [e.error, e.fullError])).toEqual([['MediaRecorder error during recording', full]]);
    await vi.advanceTimersByTimeAsync(300);
    expect(FakeRecorder.made[0].blocks).toEqual([]);
    const ensure = vi.spyOn(engine, 'ensureMicStream');
    await vi.advanceTimersByTimeAsync(1700);
    expect(ensure).toHaveBeenCalledTimes(1);
  });

  it('a recorder the platform refuses to make answers false', async () => {
    const { engine, onChunk } = await recordingEngine();
    vi.stubGlobal('MediaRecorder', Object.assign(function refusing() {
      throw new DOMException('no encoder', 'NotSupportedError');
    }, { isTypeSupported: () => true }));
    expect(engine.startRecording(onChunk)).toBe(false);
    expect(engine.recording.isRecording).toBe(false);
    expect(logs.error.some((l) => l.startsWith('[mic] MediaRecorder could not be created:'))).toBe(true);
  });
});

describe('idle release', () => {
  it('releases the stream 30 s after the last transmission; a transmission before that reuses it', async () => {
    const { engine } = await startedEngine();
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(29000);
    expect(engine.micStreamReady).toBe(true);
    // The next press finds the stream ready and cancels the release.
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    await vi.advanceTimersByTimeAsync(2000);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(29999);
    expect(engine.micStreamReady).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(engine.micStreamReady).toBe(false);
    expect(devices.requests).toHaveLength(1);
    expect(devices.streams[0].track.stopped).toBe(1);
    await expect(engine.ensureMicStream()).resolves.toBe(true);
    expect(devices.requests).toHaveLength(2);
  });
});

describe('idle release of a stream that opens late', () => {
  // The stream opens 1.5 s after it was asked for; the press lasts 200 ms and the recorder stops
  // 350 ms after its release, as the core does.
  const SLOW_MS = 1500;
  const released = async (engine: Engine) => {
    devices.hold = true;
    const opening = engine.ensureMicStream();
    await vi.advanceTimersByTimeAsync(200 + 350);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(SLOW_MS - 550);
    devices.release();
    await opening;
    return devices.streams[0].track;
  };

  it('a press released before the microphone opened lets the stream go 30 s after the release', async () => {
    const { engine } = await startedEngine();
    const track = await released(engine);
    expect(engine.micStreamReady).toBe(true);
    await vi.advanceTimersByTimeAsync(30000 - SLOW_MS + 550 - 10);
    expect(track.readyState).toBe('live');
    await vi.advanceTimersByTimeAsync(10);
    expect([track.readyState, engine.micStreamReady]).toEqual(['ended', false]);
  });

  it('a device that takes longer than 30 s to open is let go as soon as it opens', async () => {
    const { engine } = await startedEngine();
    devices.hold = true;
    const opening = engine.ensureMicStream();
    await vi.advanceTimersByTimeAsync(550);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(40000);
    devices.release();
    await expect(opening).resolves.toBe(false);
    expect([devices.streams[0].track.readyState, engine.micStreamReady]).toEqual(['ended', false]);
  });

  it('a track that ends while idle is opened again and still let go 30 s after the last transmission', async () => {
    const { engine } = await startedEngine();
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(10000);
    devices.streams[0].track.lose();
    await vi.advanceTimersByTimeAsync(2000);
    expect(engine.micStreamReady).toBe(true);
    await vi.advanceTimersByTimeAsync(30000 - 12000 - 10);
    expect(devices.streams[1].track.readyState).toBe('live');
    await vi.advanceTimersByTimeAsync(10);
    expect([devices.streams[1].track.readyState, engine.micStreamReady]).toEqual(['ended', false]);
  });

  it('the next press inside the 30 s keeps the late stream for its own transmission', async () => {
    const { engine } = await startedEngine();
    const track = await released(engine);
    await vi.advanceTimersByTimeAsync(10000);
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    await vi.advanceTimersByTimeAsync(40000);
    expect(track.readyState).toBe('live');
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(track.readyState).toBe('ended');
  });
});

describe('device changes', () => {
  it('lists every input ungrouped and leaves a live stream alone', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone();
    await engine.ensureMicStream();
    const seen: unknown[] = [];
    engine.onMicrophonesAvailable = (list) => seen.push(list);
    devices.dispatchEvent(new Event('devicechange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([[
      { deviceId: 'default', label: 'Default - Microphone (Desk USB)' },
      { deviceId: 'desk', label: 'Microphone (Desk USB)' },
    ]]);
    expect(devices.requests).toHaveLength(1);
  });

  it('40 s after the last transmission it opens the stream again, which stays until 30 s after the next one', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone();
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(40000);
    expect(engine.micStreamReady).toBe(false);
    devices.dispatchEvent(new Event('devicechange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(logs.warn).toContain('[mic] Active track dead after device change, re-acquiring...');
    expect(engine.micStreamReady).toBe(true);
    await vi.advanceTimersByTimeAsync(120000);
    expect(engine.micStreamReady).toBe(true);
    engine.startRecording(() => {});
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(engine.micStreamReady).toBe(false);
  });

  it('a dead track while recording defers the re-acquisition to the stop; the new stream is let go 30 s after that stop', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone('desk');
    await engine.ensureMicStream();
    engine.startRecording(() => {});
    // The track died without an end event reaching the engine.
    devices.streams[0].track.readyState = 'ended';
    devices.dispatchEvent(new Event('devicechange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(logs.warn).toContain('[mic] Active track dead mid-TX — re-acquire deferred to stopRecording');
    expect([engine._pendingDeviceSwitch, devices.requests.length]).toEqual(['desk', 1]);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(0);
    expect([engine.micStreamReady, engine._pendingDeviceSwitch]).toEqual([true, undefined]);
    expect(devices.requests).toHaveLength(2);
    expect((devices.requests[1].audio as { deviceId: unknown }).deviceId).toEqual({ ideal: 'desk' });
    expect(engine.recording.stream).toBe(devices.streams[1]);
    await vi.advanceTimersByTimeAsync(29990);
    expect(engine.micStreamReady).toBe(true);
    await vi.advanceTimersByTimeAsync(10);
    expect([engine.micStreamReady, devices.streams[1].track.stopped]).toEqual([false, 1]);
  });

  it('a device asked for while a chainless stream records is switched to at the stop', async () => {
    const { engine } = await startedEngine();
    await engine.ensureMicStream('desk');
    engine.startRecording(() => {});
    engine.teardownMicNormChain();
    await expect(engine.ensureMicStream('headset')).resolves.toBe(true);
    expect(logs.log).toContain('[mic] Device switch deferred — recording in progress');
    expect(devices.requests).toHaveLength(1);
    engine.stopRecording();
    await vi.advanceTimersByTimeAsync(0);
    expect((devices.requests[1].audio as { deviceId: unknown }).deviceId).toEqual({ ideal: 'headset' });
    expect([engine.micStreamReady, devices.streams[0].track.stopped]).toEqual([true, 1]);
  });

  it('an error while handling the change is logged', async () => {
    const { engine } = await startedEngine();
    await engine.setupMicrophone();
    devices.enumerationPlan = [new Error('device list gone')];
    devices.dispatchEvent(new Event('devicechange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(logs.error).toContain('[mic] Error handling device change: device list gone');
  });

  it('the listener is installed once and removed by dispose', async () => {
    const { engine } = await startedEngine();
    const add = vi.spyOn(devices, 'addEventListener');
    const remove = vi.spyOn(devices, 'removeEventListener');
    await engine.setupMicrophone();
    await engine.setupMicrophone();
    expect(add).toHaveBeenCalledTimes(1);
    engine.dispose();
    expect(remove).toHaveBeenCalledWith('devicechange', add.mock.calls[0][1]);
  });
});

describe('processRecordingChunk', () => {
  it.each([
    ['a WebM chunk', 'audio/webm;codecs=opus'],
    ['an MP4 chunk, still labelled opus', 'audio/mp4'],
  ])('%s becomes its base64 body', async (_name, type) => {
    const { engine } = await startedEngine();
    const bytes = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0xff, 0x00, 0x10]);
    await expect(engine.processRecordingChunk(new Blob([bytes], { type }))).resolves.toEqual({ data: 'GkXfo/8AEA==', encoding: 'opus' });
  });

  it('something that cannot be read yields no payload, with a log line', async () => {
    const { engine } = await startedEngine();
    await expect(engine.processRecordingChunk('not a blob' as unknown as Blob)).resolves.toBeNull();
    expect(logs.warn.some((l) => l.startsWith('[mic] Could not read a recorder chunk'))).toBe(true);
  });
});
