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

export type FakeEngine = { [K in keyof Required<AudioEngine>]: Mock<NonNullable<AudioEngine[K]>> };

function fakeEngine(): FakeEngine {
  return {
    setVolume: vi.fn(),
    setToneVolume: vi.fn(),
    setRadioFxConfig: vi.fn(),
    mergeTones: vi.fn(),
    resumeAudioContext: vi.fn(),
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
}

export function installFakePorts() {
  resetDispatchCore();
  const links: FakeLink[] = [];
  const toasts: RecordedToast[] = [];
  const audio = { engine: undefined as FakeEngine | undefined, applyVolumes: vi.fn() };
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
      ensure: async () => (audio.engine ??= fakeEngine()),
      applyVolumes: audio.applyVolumes,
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
