// Small boards for the views' tests: records with defaults, and a store holding them.
import type { AlertDefinition, Channel, ChannelUser, Zone } from '../../core/records';
import { dispatcherServerId, resetDispatchCore, setDispatchState } from '../../core/state';

export function user(id: number, name = `Unit ${id}`, extra: Partial<ChannelUser> = {}): ChannelUser {
  return { id: String(id), name, transmitting: false, panic: false, ...extra };
}

export function ownUser(extra: Partial<ChannelUser> = {}): ChannelUser {
  return user(dispatcherServerId, 'Me', extra);
}

export function channel(frequency: string, users: ChannelUser[] = [], extra: Partial<Channel> = {}): Channel {
  return { id: frequency, frequency, name: `Ch ${frequency}`, users, listeners: 0, ...extra };
}

export function zone(id: string, channels: Channel[], extra: Partial<Zone> = {}): Zone {
  return { id, name: `Zone ${id}`, nacIds: [], channels, collapsed: false, ...extra };
}

export const signal100: AlertDefinition = { id: 'signal100', name: 'Signal 100', type: 'toggle', color: '#ff0000', raw: {} };
export const plainToggle: AlertDefinition = { id: 'hold', name: 'Hold Traffic', type: 'toggle', raw: {} };
export const attentionTone: AlertDefinition = { id: 'tone', name: 'Attention Tone', type: 'oneshot', raw: {} };

/** A fresh page's store with these zones on the board, and empty web storage. */
export function showBoard(zones: Zone[]): void {
  resetDispatchCore();
  localStorage.clear();
  const channels = zones.reduce((n, z) => n + z.channels.length, 0);
  const users = zones.reduce((n, z) => n + z.channels.reduce((m, c) => m + c.users.length, 0), 0);
  setDispatchState({ zones, zoneCount: zones.length, channelCount: channels, userCount: users });
}
