// The microphone side of the engine: permission and device checks, one shared acquisition of the
// stream, its processing chain on the tone context, and the recorder that restarts every 300 ms so
// that every chunk is a whole file which decodes on its own. The unit owns the stream, its chain,
// the recorder and its timers, the device choice and the callbacks.
import type { SignalDegradation, SignalNodes } from './signalDegradation';
import { errorText, messageOf } from './errorText';

/** An encoded voice chunk as the engine hands it to the core. */
export interface VoicePayload {
  data: string;
  encoding: string;
}

export interface RecordingState {
  mediaRecorder: MediaRecorder | null;
  stream: MediaStream | null;
  isRecording: boolean;
  recordCycleTimer: ReturnType<typeof setTimeout> | null;
}

export interface MicrophoneInfo {
  deviceId: string;
  label: string;
}

export interface MicrophoneError {
  error: string;
  message: string;
  fullError: unknown;
}

export const RECORD_CYCLE_MS = 300;
export const RECORDER_BITS_PER_SECOND = 32000;
export const PREFERRED_MIME_TYPES = ['audio/webm; codecs=opus', 'audio/webm', 'audio/ogg; codecs=opus', 'audio/mp4'];
const RECOVERY_DELAY_MS = 2000;

// What the user is told, by situation; `fullError` is filled in where it is raised.
const ERRORS = {
  noMediaDevices: {
    error: 'MediaDevices API not available',
    message: 'Microphone access is not available. Check your microphone settings in FiveM.',
  },
  permanentlyDenied: {
    error: 'Microphone permission denied',
    message: 'Microphone access is permanently denied. Please enable microphone permissions in FiveM settings.',
  },
  enumerationFailed: {
    error: 'Failed to enumerate audio devices',
    message: 'Error accessing audio devices. Ensure microphone permissions are granted.',
  },
  noMicrophones: {
    error: 'No microphones found',
    message: 'No microphones were detected. Please connect a microphone and try again.',
  },
  probeDenied: {
    error: 'Microphone permission denied',
    message: 'Microphone access was denied. Please grant permission and try again.',
  },
  fallbackFailed: {
    error: 'Microphone setup failed',
    message: 'Failed to access microphone even with default settings.',
  },
  acquisitionFailed: {
    error: 'Microphone setup failed',
    message: 'Failed to access microphone. Check permissions and try again.',
  },
  disconnected: {
    error: 'Microphone disconnected',
    message: 'Your microphone was disconnected. Please reconnect it and re-open the radio to restore microphone access.',
  },
  notReady: {
    error: 'Microphone not ready',
    message: 'Microphone is not set up. Open radio settings and select a microphone.',
  },
  recorderFailed: {
    error: 'MediaRecorder error during recording',
    message: 'An error occurred while recording audio. Your microphone may have been disconnected. Attempting to recover...',
  },
} as const;

function mediaDevices(): MediaDevices | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
}

// ---- Device list ----

function inputLabel(device: MediaDeviceInfo, index: number): string {
  return device.label || 'Microphone ' + (index + 1);
}

function groupName(label: string): string {
  const named = /Microphone \(([^)]*)\)/.exec(label);
  if (named) return named[1];
  return label.replace(/^- Microphone /, '').replace(/^Microphone /, '');
}

function rank(deviceId: string): number {
  if (deviceId === 'default') return 3;
  if (deviceId === 'communications') return 2;
  return 1;
}

/** One entry per physical microphone: the platform lists one device under several ids. */
export function groupMicrophones(inputs: MediaDeviceInfo[]): MicrophoneInfo[] {
  const groups = new Map<string, { info: MicrophoneInfo; rank: number }>();
  inputs.forEach((device, i) => {
    const label = inputLabel(device, i);
    const name = groupName(label);
    const kept = groups.get(name);
    const r = rank(device.deviceId);
    if (!kept || r > kept.rank) groups.set(name, { info: { deviceId: device.deviceId, label }, rank: r });
  });
  return [...groups.values()].map((g) => g.info);
}

function audioInputs(devices: MediaDeviceInfo[]): MediaDeviceInfo[] {
  return devices.filter((d) => d.kind === 'audioinput');
}

function constraints(deviceId: string | undefined): MediaStreamConstraints {
  // latency is a constraint of the platform that the DOM typings do not list.
  const audio: MediaTrackConstraints & { latency?: ConstrainDouble } = {
    echoCancellation: false,
    noiseSuppression: false,
    autoGainControl: false,
    channelCount: 1,
    sampleRate: { ideal: 48000 },
    latency: { ideal: 0 },
  };
  if (deviceId) audio.deviceId = { ideal: deviceId };
  return { audio };
}

function dynamics(context: BaseAudioContext, threshold: number, knee: number, ratio: number, attack: number, release: number): DynamicsCompressorNode {
  const node = context.createDynamicsCompressor();
  node.threshold.value = threshold;
  node.knee.value = knee;
  node.ratio.value = ratio;
  node.attack.value = attack;
  node.release.value = release;
  return node;
}

// ---- Recorder ----

/** The first preferred type the platform's recorder takes, or undefined for its own default. */
export function chooseMimeType(): string | undefined {
  const supported = (type: string) => {
    try {
      return typeof MediaRecorder.isTypeSupported === 'function' && MediaRecorder.isTypeSupported(type);
    } catch {
      return false;
    }
  };
  const type = PREFERRED_MIME_TYPES.find(supported);
  if (!type) console.warn('[mic] No preferred MIME type supported, falling back to browser default');
  return type;
}

function isLiveOn(stream: MediaStream, deviceId: string | undefined): boolean {
  const track = stream.getAudioTracks()[0];
  if (!track || track.readyState === 'ended') return false;
  return !deviceId || track.getSettings?.().deviceId === deviceId;
}

/** The chunk's bytes as base64, labelled "opus" whatever container the recorder made. */
export function processRecordingChunk(chunk: Blob): Promise<VoicePayload | null> {
  return new Promise((resolve) => {
    try {
      const reader = new FileReader();
      reader.onload = () => {
        const url = typeof reader.result === 'string' ? reader.result : '';
        const comma = url.indexOf(',');
        if (comma < 0) {
          console.warn('[mic] A recorder chunk was read into no data URL; nothing is sent for it');
          resolve(null);
          return;
        }
        resolve({ data: url.slice(comma + 1), encoding: 'opus' });
      };
      reader.onerror = () => {
        console.warn('[mic] Could not read a recorder chunk; nothing is sent for it:', reader.error);
        resolve(null);
      };
      reader.readAsDataURL(chunk);
    } catch (err) {
      console.warn('[mic] Could not read a recorder chunk; nothing is sent for it:', err);
      resolve(null);
    }
  });
}

/** What the microphone needs of the engine it records for. */
export interface MicrophoneHost {
  /** How long after a transmission the stream is let go, in ms. */
  idleReleaseMs(): number;
  // The engine's members, so that a wrapper of one is used.
  getToneAudioContext(): AudioContext;
  createSignalDegradationNodes(context: BaseAudioContext, options?: { includeNoise?: boolean }): SignalNodes;
  setupMicrophone(deviceId: string | undefined, attempt: number, maxRetries: number): Promise<boolean>;
  ensureMicStream(deviceId?: string): Promise<boolean>;
  releaseMicStream(): void;
}

export class Microphone {
  recording: RecordingState = { mediaRecorder: null, stream: null, isRecording: false, recordCycleTimer: null };
  micHighpass: BiquadFilterNode | null = null;
  micCompressor: DynamicsCompressorNode | null = null;
  micLimiter: DynamicsCompressorNode | null = null;
  micGain: GainNode | null = null;
  micDestination: MediaStreamAudioDestinationNode | null = null;
  _deviceChangeHandler: (() => void) | null = null;
  _idleReleaseTimer: ReturnType<typeof setTimeout> | null = null;
  /** Wall-clock ms at which the stream is to be let go: 30 s after the last transmission. */
  _idleReleaseDue: number | null = null;
  _acquirePromise: Promise<boolean> | null = null;
  _acquireGeneration = 0;
  _pendingDeviceSwitch: string | undefined = undefined;
  _lastDeviceId: string | undefined = undefined;
  onMicrophonesAvailable: ((microphones: MicrophoneInfo[]) => void) | null = null;
  onMicrophoneError: ((error: MicrophoneError) => void) | null = null;
  // The media-stream source feeding the chain, so that a teardown also lets go of the stream.
  private source: MediaStreamAudioSourceNode | null = null;

  constructor(
    private readonly host: MicrophoneHost,
    private readonly stage: Pick<SignalDegradation, 'micNodes'>,
  ) {}

  get streamReady(): boolean {
    return this.recording.stream !== null && this.micDestination !== null;
  }

  private report(kind: keyof typeof ERRORS, fullError: unknown): void {
    const callback = this.onMicrophoneError;
    if (!callback) return;
    try {
      callback({ ...ERRORS[kind], fullError });
    } catch (err) {
      console.warn('[mic] Microphone error callback failed:', err);
    }
  }

  private cancelIdleRelease(): void {
    if (this._idleReleaseTimer) clearTimeout(this._idleReleaseTimer);
    this._idleReleaseTimer = null;
  }

  private armIdleRelease(delayMs: number): void {
    this.cancelIdleRelease();
    this._idleReleaseTimer = setTimeout(() => {
      this._idleReleaseTimer = null;
      this.host.releaseMicStream();
    }, Math.max(0, delayMs));
  }

  // A stream that opens after the transmission it was opened for has ended (a slow device, a press
  // released early, a re-acquisition) is let go when that transmission's release falls due.
  private armDueRelease(): void {
    if (this._idleReleaseDue === null || this.recording.isRecording) return;
    this.armIdleRelease(this._idleReleaseDue - Date.now());
  }

  async setup(deviceId: string | undefined, attempt: number, maxRetries: number): Promise<boolean> {
    if (deviceId !== undefined) {
      const before = this._lastDeviceId;
      this._lastDeviceId = deviceId;
      if (deviceId !== before && this.streamReady) this.host.releaseMicStream();
    }
    const devices = mediaDevices();
    if (!devices || typeof devices.enumerateDevices !== 'function') {
      console.error('[mic] MediaDevices API not available');
      this.report('noMediaDevices', 'MediaDevices API not available in this browser');
      return false;
    }
    if (typeof navigator.permissions?.query === 'function') {
      try {
        const status = await navigator.permissions.query({ name: 'microphone' as PermissionName });
        console.log('[mic] Permission state: ' + status.state);
        if (status.state === 'denied') {
          console.error('[mic] Permission permanently denied');
          this.report('permanentlyDenied', 'Permission state: denied');
          return false;
        }
      } catch (err) {
        console.warn('[mic] Could not check microphone permissions:', err);
      }
    }
    let inputs: MediaDeviceInfo[];
    try {
      inputs = audioInputs(await devices.enumerateDevices());
    } catch (err) {
      if (attempt < maxRetries) {
        console.warn(`[mic] Device enumeration failed (attempt ${attempt + 1}/${maxRetries + 1}), retrying...`);
        return this.host.setupMicrophone(deviceId, attempt + 1, maxRetries);
      }
      console.error('[mic] Device enumeration failed:', err);
      this.report('enumerationFailed', errorText(err));
      return false;
    }
    if (inputs.length === 0) {
      console.warn('[mic] No audio inputs found, requesting permission probe...');
      try {
        const probe = await devices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
        probe.getTracks().forEach((t) => t.stop());
        inputs = audioInputs(await devices.enumerateDevices());
      } catch (err) {
        console.error('[mic] Permission probe failed:', err);
        this.report('probeDenied', errorText(err));
        return false;
      }
      if (inputs.length === 0) {
        console.error('[mic] No microphones found');
        this.report('noMicrophones', 'enumerateDevices returned 0 audioinput devices after permission probe');
        return false;
      }
    }
    const listed = groupMicrophones(inputs);
    try {
      this.onMicrophonesAvailable?.(listed);
    } catch (err) {
      console.warn('[mic] Microphone list callback failed:', err);
    }
    this.installDeviceChangeHandler(devices);
    return true;
  }

  // ---- Device changes ----

  private installDeviceChangeHandler(devices: MediaDevices): void {
    if (this._deviceChangeHandler) return;
    const handler = () => {
      void this.onDeviceChange(devices);
    };
    this._deviceChangeHandler = handler;
    devices.addEventListener('devicechange', handler);
  }

  private async onDeviceChange(devices: MediaDevices): Promise<void> {
    try {
      const inputs = audioInputs(await devices.enumerateDevices());
      if (this.onMicrophonesAvailable && inputs.length > 0) {
        this.onMicrophonesAvailable(inputs.map((d, i) => ({ deviceId: d.deviceId, label: inputLabel(d, i) })));
      }
      const track = this.recording.stream?.getAudioTracks()[0];
      if (track && track.readyState !== 'ended') return;
      if (this.recording.isRecording) {
        this._pendingDeviceSwitch = this._lastDeviceId ?? '';
        console.warn('[mic] Active track dead mid-TX — re-acquire deferred to stopRecording');
      } else {
        console.warn('[mic] Active track dead after device change, re-acquiring...');
        await this.host.ensureMicStream(this._lastDeviceId);
      }
    } catch (err) {
      console.error('[mic] Error handling device change: ' + messageOf(err));
    }
  }

  // ---- Stream acquisition ----

  ensureStream(deviceId: string | undefined): Promise<boolean> {
    this.cancelIdleRelease();
    if (this.streamReady) return Promise.resolve(true);
    if (this._acquirePromise) return this._acquirePromise;
    const acquisition = this.acquire(deviceId ?? this._lastDeviceId).finally(() => {
      if (this._acquirePromise === acquisition) this._acquirePromise = null;
    });
    this._acquirePromise = acquisition;
    return acquisition;
  }

  private async acquire(deviceId: string | undefined): Promise<boolean> {
    try {
      const held = this.recording.stream;
      if (this.recording.isRecording && held) {
        const current = held.getAudioTracks()[0]?.getSettings?.().deviceId;
        if (current && deviceId && current !== deviceId) {
          this._pendingDeviceSwitch = deviceId;
          console.log('[mic] Device switch deferred — recording in progress');
          return true;
        }
        this.buildChain(held);
        return true;
      }
      this.dropStream();
      const generation = this._acquireGeneration;
      const devices = mediaDevices();
      if (!devices || typeof devices.getUserMedia !== 'function') throw new Error('getUserMedia is not available');
      let stream: MediaStream;
      try {
        stream = await devices.getUserMedia(constraints(deviceId));
      } catch (err) {
        if ((err as { name?: unknown })?.name !== 'OverconstrainedError') throw err;
        console.warn('[mic] Device constraint failed, falling back to default microphone');
        try {
          stream = await devices.getUserMedia(constraints(undefined));
        } catch (fallbackErr) {
          console.error('[mic] Fallback mic setup also failed:', fallbackErr);
          this.report('fallbackFailed', errorText(fallbackErr));
          return false;
        }
      }
      if (generation !== this._acquireGeneration) {
        // Released while the request was pending: this stream is nobody's.
        stream.getTracks().forEach((t) => t.stop());
        return false;
      }
      this.recording.stream = stream;
      this.buildChain(stream);
      this.watchTrackEnd(stream, generation);
      this.armDueRelease();
      return true;
    } catch (err) {
      console.error('[audio] Microphone stream acquisition failed:', err);
      this.report('acquisitionFailed', errorText(err));
      return false;
    }
  }

  private watchTrackEnd(stream: MediaStream, generation: number): void {
    const track = stream.getAudioTracks()[0];
    if (!track) return;
    track.addEventListener('ended', () => {
      // A track of a stream released since then is none of our business.
      if (generation !== this._acquireGeneration) return;
      console.warn('[mic] Audio track ended unexpectedly (device may have been disconnected)');
      this.recording.isRecording = false;
      this.recording.stream = null;
      this.teardownChain();
      this.report('disconnected', 'MediaStreamTrack ended event fired');
      setTimeout(() => {
        this.host.ensureMicStream(this._lastDeviceId).catch((err: unknown) => {
          console.warn('[mic] Automatic microphone re-setup failed: ' + messageOf(err));
        });
      }, RECOVERY_DELAY_MS);
    });
  }

  release(): void {
    this._idleReleaseDue = null;
    this.dropStream();
  }

  private dropStream(): void {
    this.cancelIdleRelease();
    this._acquireGeneration += 1;
    for (const track of this.recording.stream?.getTracks() ?? []) {
      try {
        track.stop();
      } catch {
        // An ended track needs no stop.
      }
    }
    this.recording.stream = null;
    this.teardownChain();
  }

  // ---- Processing chain ----

  buildChain(stream: MediaStream): void {
    this.teardownChain();
    const context = this.host.getToneAudioContext();
    const source = context.createMediaStreamSource(stream);
    const highpass = context.createBiquadFilter();
    highpass.type = 'highpass';
    highpass.frequency.value = 80;
    highpass.Q.value = 0.7;
    const compressor = dynamics(context, -18, 12, 6, 0.02, 0.4);
    const limiter = dynamics(context, -3, 0, 20, 0.002, 0.08);
    const gain = context.createGain();
    gain.gain.value = 1;
    const signal = this.host.createSignalDegradationNodes(context, { includeNoise: false });
    const destination = context.createMediaStreamDestination();
    source.connect(highpass);
    highpass.connect(compressor);
    compressor.connect(limiter);
    limiter.connect(gain);
    gain.connect(signal.highpass);
    signal.volume.connect(destination);
    this.source = source;
    this.micHighpass = highpass;
    this.micCompressor = compressor;
    this.micLimiter = limiter;
    this.micGain = gain;
    this.stage.micNodes = signal;
    this.micDestination = destination;
  }

  teardownChain(): void {
    const signal = this.stage.micNodes;
    const nodes: Array<AudioNode | null | undefined> = [
      this.source,
      this.micHighpass,
      this.micCompressor,
      this.micLimiter,
      this.micGain,
      this.micDestination,
      signal?.highpass,
      signal?.lowpass,
      signal?.crusherGate,
      signal?.crusher,
      signal?.volume,
    ];
    for (const node of nodes) {
      try {
        node?.disconnect();
      } catch {
        // Already disconnected.
      }
    }
    this.source = null;
    this.micHighpass = null;
    this.micCompressor = null;
    this.micLimiter = null;
    this.micGain = null;
    this.micDestination = null;
    this.stage.micNodes = null;
  }

  startRecording(onChunk: (chunk: Blob) => void): boolean {
    this.cancelIdleRelease();
    const recording = this.recording;
    if (recording.isRecording) return true;
    const destination = this.micDestination;
    if (!destination) {
      console.error('[audio] No mic chain — stream was not acquired before PTT');
      this.report('notReady', 'startRecording called but mic normalization chain does not exist');
      this.host.ensureMicStream(this._lastDeviceId).catch(() => {});
      return false;
    }
    const mimeType = chooseMimeType();
    let recorder: MediaRecorder;
    try {
      const options: MediaRecorderOptions = { audioBitsPerSecond: RECORDER_BITS_PER_SECOND };
      if (mimeType) options.mimeType = mimeType;
      recorder = new MediaRecorder(destination.stream, options);
    } catch (err) {
      console.error('[mic] MediaRecorder could not be created:', err);
      return false;
    }
    recorder.ondataavailable = (event: BlobEvent) => {
      if (!event.data || event.data.size <= 0) return;
      try {
        onChunk(event.data);
      } catch (err) {
        console.error('[mic] Recorder chunk handler failed:', err);
      }
    };
    recorder.onerror = (event: Event) => {
      const carried = (event as Event & { error?: { name?: string; message?: string } }).error;
      const name = carried?.name || 'Unknown';
      const text = carried?.message || 'MediaRecorder error';
      console.error('[mic] MediaRecorder runtime error: ' + name + ' - ' + text);
      recording.isRecording = false;
      this.report('recorderFailed', name + ': ' + text);
      setTimeout(() => {
        this.host.ensureMicStream(this._lastDeviceId).catch((err: unknown) => {
          console.warn('[mic] Microphone re-acquisition failed after recorder error: ' + messageOf(err));
        });
      }, RECOVERY_DELAY_MS);
    };
    try {
      recorder.start();
    } catch (err) {
      console.error('[mic] MediaRecorder could not start:', err);
      return false;
    }
    recording.mediaRecorder = recorder;
    recording.isRecording = true;
    this._idleReleaseDue = null;
    // Each stop hands over everything since the last start as one whole file.
    const cycle = () => {
      recording.recordCycleTimer = null;
      if (!recording.isRecording || recorder.state !== 'recording') return;
      try {
        recorder.stop();
        recorder.start();
      } catch (err) {
        console.error('[mic] Recorder restart failed:', err);
        return;
      }
      recording.recordCycleTimer = setTimeout(cycle, RECORD_CYCLE_MS);
    };
    recording.recordCycleTimer = setTimeout(cycle, RECORD_CYCLE_MS);
    return true;
  }

  stopRecording(): void {
    const recording = this.recording;
    recording.isRecording = false;
    if (recording.recordCycleTimer) clearTimeout(recording.recordCycleTimer);
    recording.recordCycleTimer = null;
    const recorder = recording.mediaRecorder;
    try {
      if (recorder && recorder.state === 'recording') recorder.stop();
    } catch (err) {
      console.warn('[mic] Recorder stop failed:', err);
    }
    recording.mediaRecorder = null;
    this._idleReleaseDue = Date.now() + this.host.idleReleaseMs();
    if (this._pendingDeviceSwitch !== undefined) {
      const target = this._pendingDeviceSwitch === '' ? this._lastDeviceId : this._pendingDeviceSwitch;
      this._pendingDeviceSwitch = undefined;
      // A held stream that is dead or on another device would make the acquisition a no-op.
      if (recording.stream && !isLiveOn(recording.stream, target)) this.dropStream();
      this.host.ensureMicStream(target).catch(() => {});
      return;
    }
    // Also while the stream is still being opened: the release then drops what arrives.
    this.armIdleRelease(this.host.idleReleaseMs());
  }
}
