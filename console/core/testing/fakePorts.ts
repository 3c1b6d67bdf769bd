// Fake ports for the core's unit tests: a realtime link the test connects, drops and talks
// through, a recording toaster, an audio engine of spies, a host bridge and a page that counts
// reloads. installFakePorts also resets the store, so each test starts as a fresh page.
import { vi, type Mock } from 'vitest';
import {
  installPorts,
  pageTimers,
  type AudioEngine,
  type HostBridge,
  type LinkHandler,
  type LinkOptions,
  type RealtimeLink,
  type ToastRequest,
} from '../ports';
import { connectSocket } from '../lifecycle';
import { resetDispatchCore } from '../state';

export class FakeLink implements RealtimeLink {
  connected = false;
  closed = false;
  readonly openedAt = Date.now();
  /** Events as the server receives them, in order. */
  readonly delivered: Array<[string, ...unknown[]]> = [];
  private readonly queued: Array<[string, ...unknown[]]> = [];
  private readonly handlers = new Map<string, LinkHandler[]>();

  constructor(
    readonly url: string,
    readonly options: LinkOptions,
  ) {}

  on(event: string, handler: LinkHandler): void {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }

  send(event: string, ...args: unknown[]): void {
    if (this.closed) return;
    if (this.connected) this.delivered.push([event, ...args]);
    else this.queued.push([event, ...args]);
  }

  removeAllHandlers(): void {
    this.handlers.clear();
  }

  close(): void {
    const wasConnected = this.connected;
    this.closed = true;
    this.connected = false;
    this.queued.length = 0;
    // The client raises disconnect on the same call when a connected link is closed.
    if (wasConnected) this.raise('disconnect', 'io client disconnect');
  }

  handlerCount(): number {
    let count = 0;
    for (const list of this.handlers.values()) count += list.length;
    return count;
  }

  /** The server accepts the link: queued events go first, then the connect handlers run. */
  accept(): void {
    this.connected = true;
    this.delivered.push(...this.queued.splice(0));
    this.raise('connect');
  }

  refuse(message = 'unauthorized'): void {
    this.raise('connect_error', new Error(message));
  }

  drop(): void {
    this.connected = false;
    this.raise('disconnect', 'io server disconnect');
  }

  /** An event from the server. */
  emit(event: string, ...args: unknown[]): void {
    this.raise(event, ...args);
  }

  sentNames(): string[] {
    return this.delivered.map(([name]) => name);
  }

  private raise(event: string, ...args: unknown[]): void {
    for (const handler of this.handlers.get(event) ?? []) handler(...args);
  }
}

export interface RecordedToast extends ToastRequest {
  action: 'show' | 'update';
  at: number;
}

type EngineMethod = Exclude<keyof AudioEngine, 'micStreamReady'>;

/** An engine of spies with a recorder the test drives: `chunk` is what the recorder hands over next. */
export type FakeEngine = { [K in EngineMethod]: Mock<AudioEngine[K]> } & {
  micStreamReady: boolean;
  /** Whether the microphone can be opened. */
  micAvailable: boolean;
  /** Hands a recorded chunk (its label becomes the voice data) to the handler of the running recording. */
  chunk(label: string): void;
  readonly recording: boolean;
};

/** A recorder chunk of the fake engine: the label stands for the encoded bytes. */
export function fakeChunk(label: string): Blob {
  return { label } as unknown as Blob;
}

export function fakeEngine(): FakeEngine {
  let onChunk: ((chunk: Blob) => void) | undefined;
  let recording = false;
  const engine: FakeEngine = {
    micStreamReady: false,
    micAvailable: true,
    get recording() {
      return recording;
    },
    chunk: (label) => onChunk?.(fakeChunk(label)),
    setVolume: vi.fn(),
    setToneVolume: vi.fn(),
    setRadioFxConfig: vi.fn(),
    mergeTones: vi.fn(),
    resumeAudioContext: vi.fn(),
    playTone: vi.fn(),
    ensureMicStream: vi.fn(async () => (engine.micStreamReady = engine.micAvailable)),
    // As the engine does: a start during a recording keeps the running recorder and its first handler.
    startRecording: vi.fn((handler: (chunk: Blob) => void) => {
      if (recording) return false;
      recording = true;
      onChunk = handler;
      return true;
    }),
    // The handler stays: the recorder's last chunk still reaches it after the stop.
    stopRecording: vi.fn(() => void (recording = false)),
    processRecordingChunk: vi.fn(async (chunk: Blob) => ({ data: (chunk as unknown as { label: string }).label, encoding: 'opus' })),
    flushP25: vi.fn(async () => null),
    playAudio: vi.fn(),
    startSirenForPlayer: vi.fn(),
    changeSirenForPlayer: vi.fn(),
    stopSirenForPlayer: vi.fn(),
    stopAllSirens: vi.fn(),
    startHeliForPlayer: vi.fn(),
    stopHeliForPlayer: vi.fn(),
    stopAllHelis: vi.fn(),
    playGunshot: vi.fn(),
    startTransmissionAudio: vi.fn(),
    stopTransmissionAudio: vi.fn(),
    stopAllBackgroundSounds: vi.fn(),
  };
  return engine;
}

export function installFakePorts() {
  resetDispatchCore();
  const links: FakeLink[] = [];
  const toasts: RecordedToast[] = [];
  const audio = {
    engine: undefined as FakeEngine | undefined,
    /** Set to make the next creation fail. */
    failCreation: undefined as Error | undefined,
    applyVolumes: vi.fn(),
    enableP25: vi.fn(async () => {}),
    repoint: vi.fn(),
  };
  const host = { bridge: undefined as HostBridge | undefined };
  const page = { reloads: 0 };
  installPorts({
    toasts: {
      show: (toast) => toasts.push({ action: 'show', at: Date.now(), ...toast }),
      update: (id, toast) => toasts.push({ action: 'update', at: Date.now(), id, ...toast }),
    },
    host: { bridge: () => host.bridge },
    audio: {
      existing: () => audio.engine,
      ensure: async () => {
        if (audio.failCreation) throw audio.failCreation;
        return (audio.engine ??= fakeEngine());
      },
      applyVolumes: audio.applyVolumes,
      enableP25: audio.enableP25,
      repoint: audio.repoint,
    },
    timers: pageTimers,
    link: {
      open: (url, options) => {
        const link = new FakeLink(url, options);
        links.push(link);
        return link;
      },
    },
    page: { reload: () => void page.reloads++ },
  });
  return {
    links,
    /** The newest link. */
    link: () => links[links.length - 1],
    toasts,
    toastTitles: () => toasts.map((t) => t.title),
    audio,
    /** Creates the engine, as a first tone or push-to-talk would. */
    createEngine: () => (audio.engine = fakeEngine()),
    host,
    page,
  };
}

export type FakePorts = ReturnType<typeof installFakePorts>;

/**
 * The link of a signed-in console, live at once: for tests of what operations send and what
 * incoming events do, not of the connect sequence (which never runs on it).
 */
export function openLiveLink(fake: FakePorts): FakeLink {
  connectSocket();
  const link = fake.link();
  link.connected = true;
  return link;
}

/** Keeps the core's log lines out of the test output; tests still read them through the spies. */
export function silenceConsole(): void {
  for (const level of ['log', 'info', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
}
