// Folded zones, channel cards and the transmission-log column, kept under "dispatch_collapse".
import { produce } from 'solid-js/store';
import { readStoredText } from './savedSettings';
import { dispatchState, setDispatchState } from './state';

export interface CollapseState {
  txLog?: boolean;
  zones?: Record<string, boolean>;
  channels?: Record<string, boolean>;
}

const collapseKey = 'dispatch_collapse';

export function loadCollapseState(): CollapseState {
  const text = readStoredText(collapseKey);
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed as CollapseState;
    console.warn('[dispatch] Ignoring stored collapse state: not an object');
  } catch (err) {
    console.warn('[dispatch] Ignoring stored collapse state:', err);
  }
  return {};
}

export function saveCollapseState(partial: CollapseState): void {
  const next = { ...loadCollapseState(), ...partial };
  try {
    localStorage.setItem(collapseKey, JSON.stringify(next));
  } catch (err) {
    console.warn('[dispatch] Could not save collapse state:', err);
  }
}

export function restoreTransmissionLogCollapsed(): void {
  const stored = loadCollapseState();
  if ('txLog' in stored) setDispatchState('transmissionLogCollapsed', Boolean(stored.txLog));
}

export function applyZoneCollapseState(): void {
  const zones = loadCollapseState().zones;
  if (!zones || typeof zones !== 'object') return;
  setDispatchState(
    produce((s) => {
      for (const zone of s.zones) {
        if (Object.prototype.hasOwnProperty.call(zones, zone.id)) zone.collapsed = Boolean(zones[zone.id]);
      }
    }),
  );
}

export function toggleTransmissionLog(): void {
  const next = !dispatchState.transmissionLogCollapsed;
  setDispatchState('transmissionLogCollapsed', next);
  saveCollapseState({ txLog: next });
}

export function toggleZoneCollapsed(zoneId: string): void {
  setDispatchState('zones', (z) => z.id === zoneId, 'collapsed', (c) => !c);
  const zones: Record<string, boolean> = {};
  for (const zone of dispatchState.zones) zones[zone.id] = zone.collapsed;
  saveCollapseState({ zones });
}

export function getChannelCollapsed(key: string): boolean | undefined {
  if (dispatchState.settings.autoCollapseChannels) return undefined;
  const channels = loadCollapseState().channels;
  const value = channels && typeof channels === 'object' ? channels[key] : undefined;
  return typeof value === 'boolean' ? value : undefined;
}

export function setChannelCollapsed(key: string, value: boolean | undefined): void {
  if (dispatchState.settings.autoCollapseChannels) return;
  const stored = loadCollapseState().channels;
  const channels: Record<string, boolean> = stored && typeof stored === 'object' ? { ...stored } : {};
  if (value === undefined) delete channels[key];
  else channels[key] = value;
  saveCollapseState({ channels });
}
