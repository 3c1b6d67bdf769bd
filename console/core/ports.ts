// What the core needs of the world outside it. The page's start-up installs the real adapters;
// tests install fakes, so the core runs on a fresh store without a toaster, host, engine or network.

export type ToastType = 'info' | 'success' | 'warning' | 'error';

export interface ToastRequest {
  /** Given when the toast is updated later ("dispatch-loading"). */
  id?: string;
  title: string;
  type: ToastType;
  /** Milliseconds; Infinity keeps the toast until it is dismissed. */
  duration: number;
}

/** The toaster "dispatch" at the bottom of the window. */
export interface ToastPort {
  show(toast: ToastRequest): void;
  update(id: string, toast: Omit<ToastRequest, 'id'>): void;
}

/** The object the desktop host places in the page before its scripts run. */
export interface HostBridge {
  core: { invoke(command: string, args?: Record<string, unknown>): Promise<unknown> };
  event: {
    listen(name: string, handler: (event: { payload: unknown }) => void): Promise<() => void>;
  };
}

export interface HostPort {
  bridge(): HostBridge | undefined;
}

/** An encoded voice chunk as the engine hands it to the core. */
export interface EngineVoicePayload {
  data: string;
  encoding: string;
}

/** The engine members the core calls (the radio audio engine's `AudioManager`). */
export interface AudioEngine {
  setVolume(level: number): void;
  setToneVolume(level: number): void;
  setRadioFxConfig(fx: Record<string, unknown>): void;
  mergeTones(model: string, tones: Record<string, unknown>): void;
  resumeAudioContext(): void | Promise<void>;
  playTone(name: string): void | Promise<void>;
  // Capture and the transmit side.
  readonly micStreamReady: boolean;
  ensureMicStream(): Promise<boolean>;
  startRecording(onChunk: (chunk: Blob) => void): unknown;
  stopRecording(): void;
  processRecordingChunk(chunk: Blob): Promise<EngineVoicePayload | null | undefined>;
  flushP25(): Promise<EngineVoicePayload | null | undefined>;
  // Received voice: "voice_" and the talker's id, the base64 data, its encoding.
  playAudio(key: string, data: string, encoding?: unknown): void;
  // Background sounds around received transmissions.
  startSirenForPlayer(player: string, file?: string): void;
  changeSirenForPlayer(player: string, file?: string): void;
  stopSirenForPlayer(player: string): void;
  stopAllSirens(): void;
  startHeliForPlayer(player: string): void;
  stopHeliForPlayer(player: string): void;
  stopAllHelis(): void;
  playGunshot(volume: number): void;
  startTransmissionAudio(): void;
  stopTransmissionAudio(): void;
  stopAllBackgroundSounds(): void;
}

export interface AudioEnginePort {
  /** The engine if it has been created; never creates it. */
  existing(): AudioEngine | undefined;
  /** The engine, created on first need; every caller during a creation shares it. */
  ensure(): Promise<AudioEngine>;
  /** Pushes the dispatcher's volumes to the engine if it exists. */
  applyVolumes(): void;
  /**
   * Puts the engine on the P25 voice path; with a URL, the vocoder module is fetched from there
   * (a module already loaded keeps its own).
   */
  enableP25(engine: AudioEngine, vocoderUrl?: string): Promise<void>;
  /**
   * After a change of server: an existing engine takes its tones and sounds from the new one, its
   * tone tables emptied and reloaded from there.
   */
  repoint(): void;
}

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface TimerPort {
  /** Wall-clock milliseconds since 1970. */
  now(): number;
  setTimeout(run: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
  setInterval(run: () => void, ms: number): TimerHandle;
  clearInterval(handle: TimerHandle): void;
}

/** The options a realtime link is opened with. */
export interface LinkOptions {
  auth: { authToken: string; serverId: number; sessionId: string };
  reconnection: false;
  timeout: number;
  forceNew: true;
}

export type LinkHandler = (...args: unknown[]) => void;

/** One realtime link: it connects at most once; a closed link stays closed. */
export interface RealtimeLink {
  readonly connected: boolean;
  on(event: string, handler: LinkHandler): void;
  /** Sent at once when connected; queued until the connect otherwise. */
  send(event: string, ...args: unknown[]): void;
  removeAllHandlers(): void;
  close(): void;
}

export interface LinkPort {
  open(url: string, options: LinkOptions): RealtimeLink;
}

export interface PagePort {
  reload(): void;
}

export interface Ports {
  toasts: ToastPort;
  host: HostPort;
  audio: AudioEnginePort;
  timers: TimerPort;
  link: LinkPort;
  page: PagePort;
}

/** Timers of the page, looked up at each call so a test's fake clock takes effect. */
export const pageTimers: TimerPort = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle),
};

class NoLink implements RealtimeLink {
  readonly connected = false;
  on(): void {}
  send(): void {}
  removeAllHandlers(): void {}
  close(): void {}
}

/** What the core has before start-up installs anything: it runs, but reaches nothing outside. */
function uninstalledPorts(): Ports {
  return {
    toasts: {
      show: (toast) => console.info('[dispatch] (no toaster) ' + toast.title),
      update: (_id, toast) => console.info('[dispatch] (no toaster) ' + toast.title),
    },
    host: { bridge: () => undefined },
    audio: {
      existing: () => undefined,
      ensure: () => Promise.reject(new Error('no audio engine installed')),
      applyVolumes: () => {},
      enableP25: () => Promise.reject(new Error('no audio engine installed')),
      repoint: () => {},
    },
    timers: pageTimers,
    link: {
      open: () => {
        console.warn('[dispatch] No realtime transport installed');
        return new NoLink();
      },
    },
    page: { reload: () => console.warn('[dispatch] No page to reload') },
  };
}

export const ports: Ports = uninstalledPorts();

export function installPorts(installed: Partial<Ports>): void {
  Object.assign(ports, installed);
}

/** Back to the uninstalled state (tests). */
export function uninstallPorts(): void {
  Object.assign(ports, uninstalledPorts());
}
