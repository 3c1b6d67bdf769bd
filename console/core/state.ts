// The one dispatch store, the core's two caches and its module values. resetDispatchCore puts
// all of them back together, so a test starts from the state of a freshly loaded page.
import { createStore } from 'solid-js/store';
import { pageHostBridge } from './hostBridge';
import { ports, type RealtimeLink, type TimerHandle } from './ports';
import { defaultSettings, type ChannelStateEntry, type DispatchState, type PlayerInfo } from './records';

export function initialDispatchState(): DispatchState {
  return {
    authenticated: false,
    authMethod: 'nac',
    sessionId: '',
    authToken: '',
    callsign: '',
    nacId: '',
    connected: false,
    hasConnected: false,
    healthStatus: 'disconnected',
    zones: [],
    userCount: 0,
    channelCount: 0,
    zoneCount: 0,
    currentChannel: '',
    scannedChannels: [],
    voiceStatus: 'MUTED',
    pttActive: false,
    channelPttActive: false,
    channelPttFrequency: '',
    micReady: false,
    alerts: [],
    tones: [],
    activeAlerts: {},
    settings: { ...defaultSettings },
    settingsOpen: false,
    broadcastOpen: false,
    broadcastTargetFreq: '',
    authModalOpen: true,
    transmissionLogCollapsed: false,
    transmissions: [],
    isDesktopApp: pageHostBridge() !== undefined,
    desktopEndpoint: '',
    endpointModalOpen: false,
    endpointModalIsFirstLaunch: false,
    serverVersion: '',
    updateStatus: 'idle',
    updateProgress: 0,
    updateError: '',
    activePatches: [],
    patchPanelOpen: false,
    useCallsignSystem: false,
  };
}

export const [dispatchState, setDispatchState] = createStore<DispatchState>(initialDispatchState());

/** Per-frequency speakers, listeners and talkers as the server last reported them. */
export const channelStateCache = new Map<string, ChannelStateEntry>();
/** Player objects by numeric server id. */
export const playerInfoCache = new Map<number, PlayerInfo>();

export function computeDispatcherServerId(
  wallMs = Date.now(),
  random = Math.random(),
  monotonicMs = typeof performance !== 'undefined' ? performance.now() : 0,
): number {
  return -(1000 + (wallMs % 100000) + Math.floor(random * 10000) + (Math.floor(monotonicMs * 1000) % 10000));
}

/** This console's own server id, fixed for the page's life. */
export const dispatcherServerId = computeDispatcherServerId();

/** Module values of the core that views never see. */
export interface CoreValues {
  /** The current realtime link; every outgoing event goes through it. */
  realtimeSocket: RealtimeLink | undefined;
  /**
   * The session and link the console works on: a new number whenever either is replaced or
   * ended, so a step that waited under an older one knows not to act.
   */
  generation: number;
  /** The server that issued the store's session; its token goes to no other. */
  sessionIssuer: string;
  playTransmissionEffects: boolean;
  analogTransmissionEffects: boolean;
  /** Radio-effects settings received before the audio engine existed. */
  pendingRadioFx: Record<string, unknown> | undefined;
  /** The P25 patch of the engine the core has started, until it has been applied or has failed. */
  p25Patch: Promise<void> | undefined;
  /** The last received voice message held back for that patch, until it has reached the engine. */
  heldVoice: Promise<void> | undefined;
  mainChannelBusy: boolean;
  followedTalker: number | null;
  /** The frequency key the followed talker talks on. */
  followedFrequency: string;
  heartbeatTimer: TimerHandle | undefined;
  sweepTimer: TimerHandle | undefined;
  statusPollTimer: TimerHandle | undefined;
  reconnectTimer: TimerHandle | undefined;
  /** Time (ms) of the last sign of life from the server. */
  lastServerContact: number;
  reconnectAttempts: number;
  /** Time (ms) of the first failure of the current failure series. */
  firstFailureAt: number;
  /** Pairs "serverId:frequencyKey" whose panic toast has been shown. */
  panicToasted: Set<string>;
  /** Upper-case tone name -> time (ms) the console last played it itself. */
  localToneStamps: Map<string, number>;
  toneEchoWindowMs: number;
  /** A restore started by a status answer 401 is running. */
  restoreInFlight: boolean;
  /** Channels re-announced after the link reconnects. */
  rememberedSpeakerChannel: string;
  rememberedListeningChannels: Set<string>;
  /** The current channel was in the scan list when it was joined. */
  rescanOnSwitch: boolean;
  /** Player id -> siren name, or true for the default siren. */
  sirenList: Map<string, string | true>;
  heliList: Set<string>;
  /** The own transmission now keyed (main or channel push-to-talk); steps that waited check it. */
  keyedTransmission: object | undefined;
  /** The 350 ms release tail of the last push-to-talk, until it has run. */
  pttTail: { timer: TimerHandle; run: () => void } | undefined;
  /** The text of the toast that says why the configuration could not be loaded, while it is shown. */
  configFault: string | undefined;
  /** Why the last session restore failed; none when it succeeded or found nothing to restore. */
  lastRestoreFailure: 'refused' | 'unreachable' | undefined;
  /** Sounds started and refused in the second that began at startedAt (ms). */
  soundStarts: { startedAt: number; played: number; dropped: number };
}

function initialCoreValues(): CoreValues {
  return {
    realtimeSocket: undefined,
    generation: 0,
    sessionIssuer: '',
    playTransmissionEffects: true,
    analogTransmissionEffects: true,
    pendingRadioFx: undefined,
    p25Patch: undefined,
    heldVoice: undefined,
    mainChannelBusy: false,
    followedTalker: null,
    followedFrequency: '',
    heartbeatTimer: undefined,
    sweepTimer: undefined,
    statusPollTimer: undefined,
    reconnectTimer: undefined,
    lastServerContact: 0,
    reconnectAttempts: 0,
    firstFailureAt: 0,
    panicToasted: new Set(),
    localToneStamps: new Map(),
    toneEchoWindowMs: 500,
    restoreInFlight: false,
    rememberedSpeakerChannel: '',
    rememberedListeningChannels: new Set(),
    rescanOnSwitch: false,
    sirenList: new Map(),
    heliList: new Set(),
    keyedTransmission: undefined,
    pttTail: undefined,
    configFault: undefined,
    lastRestoreFailure: undefined,
    soundStarts: { startedAt: -Infinity, played: 0, dropped: 0 },
  };
}

export const core: CoreValues = initialCoreValues();

/** Puts store, caches and module values back to their load-time state; stops timers and the link. */
export function resetDispatchCore(): void {
  for (const timer of [core.heartbeatTimer, core.sweepTimer, core.statusPollTimer]) {
    if (timer !== undefined) ports.timers.clearInterval(timer);
  }
  if (core.reconnectTimer !== undefined) ports.timers.clearTimeout(core.reconnectTimer);
  if (core.pttTail) ports.timers.clearTimeout(core.pttTail.timer);
  if (core.realtimeSocket) {
    core.realtimeSocket.removeAllHandlers();
    core.realtimeSocket.close();
  }
  setDispatchState(initialDispatchState());
  channelStateCache.clear();
  playerInfoCache.clear();
  Object.assign(core, initialCoreValues());
}

// The scan list and the link's remembered listening set change together, whoever changes them.

export function addScannedChannel(key: string): void {
  setDispatchState('scannedChannels', (list) => [...list, key]);
  core.rememberedListeningChannels.add(key);
}

export function removeScannedChannels(keys: readonly string[]): void {
  const gone = new Set(keys);
  setDispatchState('scannedChannels', (list) => list.filter((k) => !gone.has(k)));
  for (const key of gone) core.rememberedListeningChannels.delete(key);
}

/** For use inside a store change that empties the board. */
export function forgetScannedChannels(draft: DispatchState): void {
  draft.scannedChannels = [];
  core.rememberedListeningChannels.clear();
}
