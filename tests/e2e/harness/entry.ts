// The console core alone in a page, on its real ports (Socket.IO transport, page timers, page
// reload) with a recording toaster, so end-to-end tests and benchmarks can drive its operations
// against the stand-in server and read its store. Counting wrappers report live links, handlers
// and timers, and the time each incoming event takes to handle.
import { createEffect, createRoot } from 'solid-js';
import { unwrap } from 'solid-js/store';
import {
  closeBroadcast,
  createPatch,
  fetchTones,
  openBroadcast,
  removePatch,
  sendBroadcast,
  triggerAlert,
} from '../../../console/core/actions/alerts';
import { joinChannel, leaveChannel, startScanning, stopScanning } from '../../../console/core/actions/channels';
import { startChannelPtt, startPtt, stopChannelPtt, stopPtt } from '../../../console/core/actions/ptt';
import { loadSettings, updateSettings } from '../../../console/core/actions/settings';
import { audioEnginePort } from '../../../console/core/audioPort';
import {
  connectSocket,
  disconnectSocket,
  fetchStatus,
  login,
  logout,
  restoreSession,
} from '../../../console/core/lifecycle';
import { installPorts, pageTimers, type LinkHandler, type RealtimeLink, type TimerHandle, type TimerPort } from '../../../console/core/ports';
import { channelStateCache, core, dispatcherServerId, dispatchState, playerInfoCache } from '../../../console/core/state';
import { socketIoLinkPort } from '../../../console/core/wire/socketTransport';
import { createFakeEnginePort } from './fakeEngine';

const toasts: Array<{ action: string; id?: string; title: string; type: string; duration: number; at: number }> = [];
const healthHistory: string[] = [];
const handlingMs: number[] = [];
const liveLinks = new Set<RealtimeLink>();
const liveTimers = new Set<TimerHandle>();
let openedLinks = 0;

/** Wraps every handler so its run time is measured; counts handlers of live links. */
class CountedLink implements RealtimeLink {
  handlers = 0;
  constructor(private readonly inner: RealtimeLink) {}
  get connected() {
    return this.inner.connected;
  }
  on(event: string, handler: LinkHandler) {
    this.handlers += 1;
    this.inner.on(event, (...args: unknown[]) => {
      const start = performance.now();
      handler(...args);
      if (event !== 'connect' && event !== 'disconnect' && event !== 'connect_error') handlingMs.push(performance.now() - start);
    });
  }
  send(event: string, ...args: unknown[]) {
    this.inner.send(event, ...args);
  }
  removeAllHandlers() {
    this.handlers = 0;
    this.inner.removeAllHandlers();
  }
  close() {
    liveLinks.delete(this);
    this.inner.close();
  }
}

const countedTimers: TimerPort = {
  now: pageTimers.now,
  setTimeout: (run, ms) => {
    const handle: TimerHandle = pageTimers.setTimeout(() => {
      liveTimers.delete(handle);
      run();
    }, ms);
    liveTimers.add(handle);
    return handle;
  },
  clearTimeout: (handle) => {
    liveTimers.delete(handle);
    pageTimers.clearTimeout(handle);
  },
  setInterval: (run, ms) => {
    const handle = pageTimers.setInterval(run, ms);
    liveTimers.add(handle);
    return handle;
  },
  clearInterval: (handle) => {
    liveTimers.delete(handle);
    pageTimers.clearInterval(handle);
  },
};

installPorts({
  toasts: {
    show: (toast) => toasts.push({ action: 'show', at: Date.now(), ...toast }),
    update: (id, toast) => toasts.push({ action: 'update', at: Date.now(), id, ...toast }),
  },
  host: { bridge: () => undefined },
  audio: audioEnginePort,
  timers: countedTimers,
  link: {
    open: (url, options) => {
      openedLinks += 1;
      const link = new CountedLink(socketIoLinkPort.open(url, options));
      liveLinks.add(link);
      return link;
    },
  },
  page: { reload: () => window.location.reload() },
});

createRoot(() => {
  createEffect(() => healthHistory.push(dispatchState.healthStatus));
});

loadSettings();

/** The silent engine that logs its calls; set before anything needs an engine. */
let fakeEngine: ReturnType<typeof createFakeEnginePort> | undefined;
function useFakeEngine() {
  fakeEngine = createFakeEnginePort();
  installPorts({ audio: fakeEngine.port });
  return true;
}

const harness = {
  state: dispatchState,
  /** A plain copy of the store, for reading from the test. */
  snapshot: () => JSON.parse(JSON.stringify(unwrap(dispatchState))),
  core,
  dispatcherServerId,
  caches: { channelStateCache, playerInfoCache },
  login,
  logout,
  connectSocket,
  disconnectSocket,
  restoreSession,
  fetchStatus,
  joinChannel,
  leaveChannel,
  startScanning,
  stopScanning,
  updateSettings,
  startPtt,
  stopPtt,
  startChannelPtt,
  stopChannelPtt,
  triggerAlert,
  sendBroadcast,
  openBroadcast,
  closeBroadcast,
  createPatch,
  removePatch,
  fetchTones,
  useFakeEngine,
  /** The real engine once the core has made it (undefined with the silent engine or before). */
  audioEngine: () => audioEnginePort.existing() as unknown as Record<string, any> | undefined,
  /** The fake engine's calls, with their page times. */
  engineCalls: () => fakeEngine?.calls ?? [],
  engineSettings: () => fakeEngine?.settings,
  toasts,
  healthHistory,
  handlingMs,
  stats: () => ({
    openedLinks,
    liveLinks: liveLinks.size,
    handlers: [...liveLinks].reduce((n, l) => n + (l as CountedLink).handlers, 0),
    timers: liveTimers.size,
  }),
};

declare global {
  interface Window {
    vp: typeof harness;
  }
}

window.vp = harness;
document.title = 'core harness';
