// Builds the board from the server's configuration and merges its status into it.
import { produce, reconcile, unwrap } from 'solid-js/store';
import { dispatchToaster } from '../views/toast/toasterRegistry';
import { apiFetch } from './api';
import { parseConfigAnswer, parseStatusAnswer, type StatusAnswer } from './answers';
import { existingAudioEngine } from './audioEngine';
import { aggregateTrunkedRange } from './channelHelpers';
import { applyZoneCollapseState } from './collapseState';
import { displayNacId, frequencyKey, hasTrunkedRange, inRange } from './frequency';
import { enableP25Voice } from './p25';
import { disconnectSocket } from './realtime';
import type { AlertDefinition, Channel, ChannelUser, Patch, PlayerInfo, Zone } from './records';
import { restoreSession } from './session';
import { channelStateCache, core, dispatcherServerId, dispatchState, playerInfoCache, setDispatchState } from './state';

function cachedName(id: number): string {
  const name = playerInfoCache.get(id)?.name;
  return typeof name === 'string' ? name : '';
}

function cachedNacId(id: number): string {
  const nacId = playerInfoCache.get(id)?.nacId;
  return typeof nacId === 'string' ? nacId : '';
}

function usersFromCache(key: string): { users: ChannelUser[]; listeners: number } {
  const entry = channelStateCache.get(key);
  if (!entry) return { users: [], listeners: 0 };
  const talkers = new Set(entry.activeTalkers);
  const users = entry.speakers.map((id) => ({
    id: String(id),
    name: cachedName(id) || `Player ${id}`,
    nacId: displayNacId(id, cachedNacId(id)),
    transmitting: talkers.has(id),
    panic: false,
  }));
  return { users, listeners: entry.listeners.length };
}

export async function fetchConfig(): Promise<void> {
  try {
    const res = await apiFetch('/radio/dispatch/config');
    if (!res.ok) {
      console.warn('[dispatch] Config fetch failed:', res.status);
      return;
    }
    const answer = parseConfigAnswer(await res.json());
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
    const fx = answer.radioFx ?? {};
    const engine = existingAudioEngine();
    if (engine) engine.setRadioFxConfig(fx);
    else core.pendingRadioFx = fx;
    if (fx.p25Enabled === true) void enableP25Voice();
  } catch (err) {
    console.error('[dispatch] Failed to fetch config:', err);
  }
}

async function restoreAfterUnauthorized(): Promise<void> {
  if (core.restoreInFlight) return;
  core.restoreInFlight = true;
  let restored = false;
  try {
    restored = await restoreSession();
  } finally {
    core.restoreInFlight = false;
  }
  if (!restored) {
    disconnectSocket();
    setDispatchState({ authenticated: false, authModalOpen: true });
  }
}

export async function fetchStatus(): Promise<void> {
  let answer: StatusAnswer;
  try {
    const res = await apiFetch('/radio/dispatch/status');
    if (res.status === 401) {
      await restoreAfterUnauthorized();
      return;
    }
    if (!res.ok) return;
    answer = parseStatusAnswer(await res.json());
  } catch (err) {
    console.error('[dispatch] Failed to fetch status:', err);
    return;
  }
  core.lastServerContact = Date.now();
  applyStatusAnswer(answer);
  if (dispatchState.zones.length === 0) {
    await fetchConfig();
    return;
  }
  mergeStatusIntoBoard(answer.panicStatus);
}

/** Steps that only feed the caches and the two reconciled fields. */
function applyStatusAnswer(answer: StatusAnswer): void {
  for (const [id, player] of answer.users) playerInfoCache.set(id, player as PlayerInfo);
  if (answer.activeAlerts) setDispatchState('activeAlerts', reconcile(answer.activeAlerts));
  if (answer.activePatches) setDispatchState('activePatches', reconcile(answer.activePatches as unknown as Patch[], { key: 'id' }));
  for (const [frequency, entry] of answer.channels) channelStateCache.set(frequencyKey(frequency), entry);
}

interface QueuedPanic {
  name: string;
  key: string;
}

function ownName(): string {
  return dispatchState.callsign || dispatchState.settings.callsign;
}

interface ChannelPlan {
  zone: number;
  channel: number;
  /** The new user list, when membership or order changed. */
  users?: ChannelUser[];
  /** Field changes of users that stay, by their index in the new list. */
  updates: Array<{ index: number; patch: Partial<ChannelUser> }>;
  listeners?: number;
}

function speakersOf(channel: Channel): { speakers: number[]; talkers: Set<number>; listeners: number } {
  if (hasTrunkedRange(channel)) {
    const aggregate = aggregateTrunkedRange(channel.frequencyRange);
    return { speakers: aggregate.speakers, talkers: new Set(aggregate.activeTalkers), listeners: aggregate.listenerCount };
  }
  const entry = channelStateCache.get(channel.frequency);
  return { speakers: entry?.speakers ?? [], talkers: new Set(entry?.activeTalkers ?? []), listeners: entry?.listeners.length ?? 0 };
}

/** Works out one channel's changes from plain (unwrapped) data; touches only the panic bookkeeping. */
function planChannel(channel: Channel, panicStatus: Map<string, Set<number>>, panics: QueuedPanic[]): Omit<ChannelPlan, 'zone' | 'channel'> {
  const key = channel.frequency;
  const toasted = core.panicToasted;
  const { speakers, talkers, listeners } = speakersOf(channel);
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
      const name = isOwn ? ownName() || cachedName(id) || `Player ${id}` : cachedName(id) || `Player ${id}`;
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
  let userCount = 0;
  unwrap(dispatchState).zones.forEach((zone, zi) =>
    zone.channels.forEach((channel, ci) => {
      const plan = planChannel(channel, panicStatus, panics);
      userCount += (plan.users ?? channel.users).length;
      if (plan.users || plan.updates.length > 0 || plan.listeners !== undefined) plans.push({ zone: zi, channel: ci, ...plan });
    }),
  );
  setDispatchState(
    produce((s) => {
      for (const plan of plans) {
        const channel = s.zones[plan.zone].channels[plan.channel];
        if (plan.users) channel.users = plan.users;
        for (const { index, patch } of plan.updates) Object.assign(channel.users[index], patch);
        if (plan.listeners !== undefined) channel.listeners = plan.listeners;
      }
      if (s.userCount !== userCount) s.userCount = userCount;
    }),
  );
  pruneCaches();
  for (const panic of panics) {
    dispatchToaster().error({ title: `PANIC: ${panic.name} on ${panic.key} MHz`, duration: Infinity });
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
