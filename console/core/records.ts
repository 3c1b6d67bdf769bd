// Records held in the dispatch store and the core's caches.

export interface ChannelUser {
  id: string;
  name: string;
  nacId?: string;
  transmitting: boolean;
  panic: boolean;
}

export interface Channel {
  id: string;
  frequency: string;
  name: string;
  channelType?: string;
  frequencyRange?: [number, number];
  users: ChannelUser[];
  listeners: number;
}

export interface Zone {
  id: string;
  name: string;
  nacIds: string[];
  channels: Channel[];
  collapsed: boolean;
}

export interface AlertDefinition {
  id: string;
  name: string;
  type: 'toggle' | 'oneshot';
  color?: string;
  raw: AlertConfigEntry;
}

export interface AlertConfigEntry {
  name?: unknown;
  isPersistent?: unknown;
  color?: unknown;
  tones?: { activate?: unknown; deactivate?: unknown } | null;
  tone?: unknown;
  [key: string]: unknown;
}

export interface ToneEntry {
  id: string;
  name: string;
}

export interface Patch {
  id: string | number;
  label: string;
  frequencies: Array<number | string>;
}

export interface TransmissionRecord {
  id: string;
  speakerId: string;
  speakerName: string;
  nacId?: string;
  channelName: string;
  zoneName: string;
  frequency: string;
  startTime: number;
  /** None while the transmission goes on. */
  endTime: number | null;
  crossChannel: boolean;
}

export interface ChannelStateEntry {
  speakers: number[];
  listeners: number[];
  activeTalkers: number[];
}

/** A status answer's player object as it arrived; only name and nacId are read. */
export interface PlayerInfo {
  name?: unknown;
  nacId?: unknown;
  [key: string]: unknown;
}

export type PttType = 'keyboard' | 'mouse';
export type TransmissionLogFilter = 'all' | 'monitored' | 'current';

export interface DispatchSettings {
  callsign: string;
  pttKey: string;
  pttType: PttType;
  pttMouseButton: number;
  sfxVolume: number;
  voiceVolume: number;
  theme: string;
  transmissionLogEnabled: boolean;
  autoCollapseChannels: boolean;
  transmissionLogFilter: TransmissionLogFilter;
  [extra: string]: unknown;
}

export const defaultSettings: Readonly<DispatchSettings> = Object.freeze({
  callsign: '',
  pttKey: 'T',
  pttType: 'keyboard',
  pttMouseButton: 1,
  sfxVolume: 50,
  voiceVolume: 50,
  theme: 'dark',
  transmissionLogEnabled: true,
  autoCollapseChannels: false,
  transmissionLogFilter: 'all',
});

export const maxTransmissions = 100;

export type HealthStatus = 'connected' | 'stale' | 'disconnected';
export type UpdateStatus = 'idle' | 'checking' | 'downloading' | 'ready' | 'error';

export interface DispatchState {
  authenticated: boolean;
  authMethod: 'nac' | 'discord';
  sessionId: string;
  authToken: string;
  callsign: string;
  nacId: string;
  connected: boolean;
  hasConnected: boolean;
  healthStatus: HealthStatus;
  zones: Zone[];
  userCount: number;
  channelCount: number;
  zoneCount: number;
  currentChannel: string;
  scannedChannels: string[];
  voiceStatus: 'MUTED' | 'LISTENING' | 'TRANSMITTING';
  pttActive: boolean;
  channelPttActive: boolean;
  channelPttFrequency: string;
  micReady: boolean;
  alerts: AlertDefinition[];
  tones: ToneEntry[];
  activeAlerts: Record<string, string>;
  settings: DispatchSettings;
  settingsOpen: boolean;
  broadcastOpen: boolean;
  broadcastTargetFreq: string;
  authModalOpen: boolean;
  transmissionLogCollapsed: boolean;
  transmissions: TransmissionRecord[];
  isDesktopApp: boolean;
  desktopEndpoint: string;
  endpointModalOpen: boolean;
  endpointModalIsFirstLaunch: boolean;
  serverVersion: string;
  updateStatus: UpdateStatus;
  updateProgress: number;
  updateError: string;
  activePatches: Patch[];
  patchPanelOpen: boolean;
  useCallsignSystem: boolean;
}
