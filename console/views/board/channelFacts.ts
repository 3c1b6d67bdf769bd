// Facts the board derives from the store's records: who is a dispatch console, which channels are
// patched, alert colours and labels, and the order of a card's user list.
import { normalizeFrequency } from '../../core/frequency';
import type { AlertDefinition, ChannelUser, Patch } from '../../core/records';

/** Colour of an active alert, and of a toggle alert's menu item, when the configuration gives none. */
export const toggleAlertColor = '#dc2626';
export const oneShotAlertColor = '#059669';

/** Negative server ids are dispatch consoles. */
export function isDispatchConsole(user: ChannelUser): boolean {
  return Number(user.id) < 0;
}

export function isOwnRow(user: ChannelUser, ownServerId: number): boolean {
  return user.id === String(ownServerId);
}

/** A channel is patched when its frequency is a member of any active patch. */
export function isPatched(frequency: string, patches: readonly Patch[]): boolean {
  const own = normalizeFrequency(frequency);
  if (own === undefined) return false;
  return patches.some((patch) => Array.isArray(patch.frequencies) && patch.frequencies.some((member) => normalizeFrequency(member) === own));
}

/** The colour of the alert active on a channel: the first configured alert of that name decides. */
export function activeAlertColor(name: string, alerts: readonly AlertDefinition[]): string {
  return alerts.find((alert) => alert.name === name)?.color || toggleAlertColor;
}

export function alertItemColor(alert: AlertDefinition): string {
  return alert.color || (alert.type === 'toggle' ? toggleAlertColor : oneShotAlertColor);
}

export type AlertItemKind = 'clear' | 'trigger' | 'oneshot';

export function alertItemKind(alert: AlertDefinition, activeName: string | undefined): AlertItemKind {
  if (alert.type !== 'toggle') return 'oneshot';
  return activeName === alert.name ? 'clear' : 'trigger';
}

export function alertItemLabel(alert: AlertDefinition, activeName: string | undefined): string {
  const kind = alertItemKind(alert, activeName);
  if (kind === 'clear') return `Clear ${alert.name}`;
  if (kind === 'trigger') return `Trigger ${alert.name}`;
  return alert.name;
}

/** Dispatch consoles first, each group in store order. Keeps the same array when nothing moves. */
export function dispatchConsolesFirst(users: readonly ChannelUser[]): readonly ChannelUser[] {
  const consoles = users.filter(isDispatchConsole);
  if (consoles.length === 0) return users;
  const others = users.filter((u) => !isDispatchConsole(u));
  const ordered = [...consoles, ...others];
  return ordered.every((u, i) => u === users[i]) ? users : ordered;
}

/** " user" or " users" after a number: singular only for exactly one. */
export function countSuffix(count: number, word: string): string {
  return count === 1 ? ` ${word}` : ` ${word}s`;
}
