// The one dispatch store, its caches and the core's module values.
import { createStore } from 'solid-js/store';
import { hostBridge } from './hostBridge';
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
    isDesktopApp: hostBridge() !== undefined,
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
export const core = {
  playTransmissionEffects: true,
  analogTransmissionEffects: true,
  pendingRadioFx: undefined as Record<string, unknown> | undefined,
  mainChannelBusy: false,
  followedTalker: undefined as number | undefined,
  lastServerContact: 0,
  statusPollTimer: undefined as ReturnType<typeof setInterval> | undefined,
  panicToasted: new Set<string>(),
  localToneStamps: new Map<string, number>(),
  toneEchoWindowMs: 500,
  restoreInFlight: false,
};

/** Puts store, caches and module values back to their load-time state (tests). */
export function resetDispatchCore(): void {
  setDispatchState(initialDispatchState());
  channelStateCache.clear();
  playerInfoCache.clear();
  Object.assign(core, {
    playTransmissionEffects: true,
    analogTransmissionEffects: true,
    pendingRadioFx: undefined,
    mainChannelBusy: false,
    followedTalker: undefined,
    lastServerContact: 0,
    restoreInFlight: false,
  });
  if (core.statusPollTimer !== undefined) clearInterval(core.statusPollTimer);
  core.statusPollTimer = undefined;
  core.panicToasted.clear();
  core.localToneStamps.clear();
}
