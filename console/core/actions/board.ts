// Builds the board from the server's configuration, merges its status into it, and empties it
// again (sign-out, endpoint change).
import { produce, reconcile } from 'solid-js/store';
import { cacheChannelState, cachePlayer } from '../cacheLimits';
import { applyChannelPlans, countUsers, isEmptyEdit, plainZones, rosterOf, type ChannelEdit, type ChannelPlan } from '../boardEdits';
import { cachedName, cachedNacId, placeholderName } from '../channelHelpers';
import { displayNacId, frequencyKey, hasTrunkedRange, inRange } from '../frequency';
import { ports } from '../ports';
import { applyRadioFx } from '../radioFx';
import type { AlertDefinition, Channel, ChannelUser, DispatchState, Patch, PlayerInfo, Zone } from '../records';
import { channelStateCache, core, dispatcherServerId, dispatchState, forgetScannedChannels, playerInfoCache, setDispatchState } from '../state';
import { endReceptionIfUnmonitored } from '../receiveEffects';
import { parseConfigAnswer, parseStatusAnswer, type ConfigAnswer, type StatusAnswer } from '../wire/answers';
import { apiFetch, jsonOf, type ServerAnswer } from '../wire/http';
import { applyZoneCollapseState } from '../collapseState';

function usersFromCache(key: string): { users: ChannelUser[]; listeners: number } {
  const entry = channelStateCache.get(key);
  if (!entry) return { users: [], listeners: 0 };
  const talkers = new Set(entry.activeTalkers);
  const users = entry.speakers.map((id) => ({
    id: String(id),
    name: cachedName(id) || placeholderName(id),
    nacId: displayNacId(id, cachedNacId(id)),
    transmitting: talkers.has(id),
    panic: false,
  }));
  return { users, listeners: entry.listeners.length };
}

const configToastId = 'dispatch-config';

/** Without a configuration the board stays empty: the dispatcher is told why, once per fault. */
function reportConfigFault(reason: string): void {
  const title = `Dispatch configuration could not be loaded (${reason}); retrying`;
  if (core.configFault === title) return;
  const toast = { title, type: 'error' as const, duration: Infinity };
  if (core.configFault === undefined) ports.toasts.show({ id: configToastId, ...toast });
  else ports.toasts.update(configToastId, toast);
  core.configFault = title;
}

function endConfigFault(): void {
  if (core.configFault === undefined) return;
  core.configFault = undefined;
  ports.toasts.update(configToastId, { title: 'Dispatch configuration loaded', type: 'success', duration: 3000 });
}

/** The configuration answer, or none (logged, and said in a toast) when it cannot be had. */
export async function requestConfig(): Promise<ConfigAnswer | undefined> {
  let res: ServerAnswer;
  try {
    res = await apiFetch('/radio/dispatch/config');
  } catch (err) {
    console.error('[dispatch] Failed to fetch config:', err);
    reportConfigFault('no answer from the server');
    return undefined;
  }
  if (!res.ok) {
    console.warn('[dispatch] Config fetch failed:', res.status);
    reportConfigFault(`HTTP ${res.status}`);
    return undefined;
  }
  try {
    return parseConfigAnswer(jsonOf(res));
  } catch (err) {
    console.error('[dispatch] Failed to fetch config:', err);
    reportConfigFault('unreadable answer');
    return undefined;
  }
}

/** The configuration fetch on its own; the status fetch of the lifecycle runs the same two steps. */
export async function fetchConfig(): Promise<void> {
  const answer = await requestConfig();
  if (answer) applyConfig(answer);
}

/** Builds the board from a configuration answer. */
export function applyConfig(answer: ConfigAnswer): void {
  const zones: Zone[] = answer.zones.map((zone) => ({
    id: zone.id,
    name: zone.name,
    nacIds: zone.nacIds,
    collapsed: false,
    channels: zone.channels.map((entry): Channel => {
      const key = frequencyKey(entry.frequency);
      return {
        id: key,
        frequency: key,
        name: entry.name,
        channelType: entry.type,
        frequencyRange: entry.frequencyRange,
        ...usersFromCache(key),
      };
    }),
  }));
  const alerts: AlertDefinition[] = answer.alerts.map(({ id, entry }) => ({
    id,
    name: typeof entry.name === 'string' && entry.name !== '' ? entry.name : String(id),
    type: entry.isPersistent === true ? 'toggle' : 'oneshot',
    ...(entry.color !== undefined && entry.color !== null ? { color: String(entry.color) } : {}),
    raw: entry,
  }));
  core.playTransmissionEffects = answer.playTransmissionEffects !== false;
  core.analogTransmissionEffects = answer.analogTransmissionEffects !== false;
  const channelCount = zones.reduce((n, z) => n + z.channels.length, 0);
  const userCount = zones.reduce((n, z) => n + z.channels.reduce((m, c) => m + c.users.length, 0), 0);
  setDispatchState(
    produce((s) => {
      s.useCallsignSystem = answer.useCallsignSystem === true;
      s.zones = zones;
      s.zoneCount = zones.length;
      s.channelCount = channelCount;
      s.userCount = userCount;
      if (alerts.length > 0) s.alerts = alerts;
    }),
  );
  applyZoneCollapseState();
  endConfigFault();
  applyRadioFx(answer.radioFx ?? {}, 'config');
}

/**
 * One status request: the answer, 'unauthorized' for a 401 (what that sets off belongs to the
 * lifecycle), or none when it was refused or failed.
 */
export async function requestStatus(): Promise<StatusAnswer | 'unauthorized' | undefined> {
  try {
    const res = await apiFetch('/radio/dispatch/status');
    if (res.status === 401) return 'unauthorized';
    if (!res.ok) return undefined;
    return parseStatusAnswer(jsonOf(res));
  } catch (err) {
    console.error('[dispatch] Failed to fetch status:', err);
    return undefined;
  }
}

/** Steps of a status answer that only feed the caches and the two reconciled fields. */
export function applyStatusAnswer(answer: StatusAnswer): void {
  core.lastServerContact = ports.timers.now();
  for (const [id, player] of answer.users) cachePlayer(id, player as PlayerInfo);
  if (answer.activeAlerts) setDispatchState('activeAlerts', reconcile(answer.activeAlerts));
  if (answer.activePatches) {
    setDispatchState('activePatches', reconcile(answer.activePatches as unknown as Patch[], { key: 'id' }));
    endReceptionIfUnmonitored();
  }
  for (const [frequency, entry] of answer.channels) cacheChannelState(frequencyKey(frequency), entry);
}

interface QueuedPanic {
  name: string;
  key: string;
}

function ownName(): string {
  return dispatchState.callsign || dispatchState.settings.callsign;
}

/** Works out one channel's changes from plain (unwrapped) data; touches only the panic bookkeeping. */
function planChannel(channel: Channel, panicStatus: Map<string, Set<number>>, panics: QueuedPanic[]): ChannelEdit {
  const key = channel.frequency;
  const toasted = core.panicToasted;
  const { speakers, talkers, listeners } = rosterOf(channel);
  const speakerIds = new Set(speakers.map(String));
  const kept = channel.users.filter((u) => speakerIds.has(u.id));
  if (kept.length !== channel.users.length) {
    for (const u of channel.users) if (!speakerIds.has(u.id)) toasted.delete(`${u.id}:${key}`);
  }
  const byId = new Map(kept.map((u) => [u.id, u]));
  const panicSet = panicStatus.get(channel.frequency) ?? new Set<number>();
  const patches = new Map<ChannelUser, Partial<ChannelUser>>();
  const added: ChannelUser[] = [];
  for (const id of speakers) {
    const idText = String(id);
    const pair = `${idText}:${key}`;
    const inPanic = panicSet.has(id);
    const isOwn = id === dispatcherServerId;
    const existing = byId.get(idText);
    if (existing) {
      const patch: Partial<ChannelUser> = {};
      const transmitting = talkers.has(id);
      if (existing.transmitting !== transmitting) patch.transmitting = transmitting;
      const name = (isOwn ? ownName() : '') || cachedName(id);
      if (name && existing.name !== name) patch.name = name;
      if (existing.panic !== inPanic) {
        patch.panic = inPanic;
        if (inPanic && !toasted.has(pair)) {
          toasted.add(pair);
          panics.push({ name: patch.name ?? existing.name, key });
        } else if (!inPanic) {
          toasted.delete(pair);
        }
      }
      if (Object.keys(patch).length > 0) patches.set(existing, patch);
    } else if (!added.some((u) => u.id === idText)) {
      const name = (isOwn ? ownName() : '') || cachedName(id) || placeholderName(id);
      const user: ChannelUser = { id: idText, name, nacId: displayNacId(id, cachedNacId(id)), transmitting: talkers.has(id), panic: inPanic };
      if (inPanic && !toasted.has(pair)) {
        toasted.add(pair);
        panics.push({ name, key });
      }
      added.push(user);
    }
  }
  const all = added.length > 0 ? [...kept, ...added] : kept;
  // Dispatch consoles (negative ids) first, each group in its own order.
  const users = all.some((u) => Number(u.id) < 0) ? [...all.filter((u) => Number(u.id) < 0), ...all.filter((u) => Number(u.id) >= 0)] : all;
  const reordered = users.length !== channel.users.length || users.some((u, i) => u !== channel.users[i]);
  const updates = [...patches].map(([user, patch]) => ({ index: users.indexOf(user), patch }));
  return { users: reordered ? users : undefined, updates, listeners: channel.listeners !== listeners ? listeners : undefined };
}

export function mergeStatusIntoBoard(panicStatus: Map<string, Set<number>>): void {
  const panics: QueuedPanic[] = [];
  const plans: ChannelPlan[] = [];
  const zones = plainZones();
  zones.forEach((zone, zi) =>
    zone.channels.forEach((channel, ci) => {
      const edit = planChannel(channel, panicStatus, panics);
      if (!isEmptyEdit(edit)) plans.push({ zone: zi, channel: ci, ...edit });
    }),
  );
  applyChannelPlans(plans, countUsers(zones, plans));
  pruneCaches();
  for (const panic of panics) {
    ports.toasts.show({ title: `PANIC: ${panic.name} on ${panic.key} MHz`, type: 'error', duration: Infinity });
  }
}

function pruneCaches(): void {
  const exact = new Set<string>();
  const ranges: Array<[number, number]> = [];
  const userIds = new Set<string>();
  for (const zone of dispatchState.zones) {
    for (const channel of zone.channels) {
      exact.add(channel.frequency);
      if (hasTrunkedRange(channel)) ranges.push(channel.frequencyRange);
      for (const user of channel.users) userIds.add(user.id);
    }
  }
  for (const key of [...channelStateCache.keys()]) {
    if (!exact.has(key) && !ranges.some((r) => inRange(key, r))) channelStateCache.delete(key);
  }
  for (const id of [...playerInfoCache.keys()]) if (!userIds.has(String(id))) playerInfoCache.delete(id);
}

/** Empties the board and both caches: sign-out and an endpoint change. */
export function resetBoard(alsoChange?: (draft: DispatchState) => void): void {
  channelStateCache.clear();
  playerInfoCache.clear();
  setDispatchState(
    produce((s) => {
      s.zones = [];
      s.currentChannel = '';
      forgetScannedChannels(s);
      s.activeAlerts = {};
      s.transmissions = [];
      s.userCount = 0;
      s.channelCount = 0;
      s.zoneCount = 0;
      alsoChange?.(s);
    }),
  );
}
