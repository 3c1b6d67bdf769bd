// The speaker channel and the listening (scanned) channels, and the server's events about who
// speaks and listens where: user lists, listener counts, the user count and the two caches.
import { applyChannelPlans, countUsers, isEmptyEdit, plainZones, rosterOf, type ChannelEdit, type ChannelPlan } from '../boardEdits';
import { cacheChannelState, cachePlayer } from '../cacheLimits';
import { aggregateTrunkedRange, cachedName, cachedNacId, isPatchedWithCurrent, placeholderName } from '../channelHelpers';
import { channelMatchesFrequency, displayNacId, frequencyKey, hasTrunkedRange } from '../frequency';
import { notify } from '../notify';
import { sendEvent, sendUserInfo } from '../outgoing';
import { ports } from '../ports';
import { endReceptionIfUnmonitored } from '../receiveEffects';
import type { Channel, ChannelUser } from '../records';
import {
  addScannedChannel,
  channelStateCache,
  core,
  dispatchState,
  removeScannedChannels,
  setDispatchState,
} from '../state';
import { maxListedIds } from '../wire/answers';
import type { ChannelStatePayload, FrequencyPayload, KnownPlayer, PlayerInfoPayload, SpeakerPayload } from '../wire/payloads';

export function joinChannel(frequency: string): void {
  const key = frequencyKey(frequency);
  const previous = dispatchState.currentChannel;
  if (previous !== '' && previous !== key && core.rescanOnSwitch) startScanning(previous);
  core.rescanOnSwitch = dispatchState.scannedChannels.includes(key);
  unscan(key, true);
  setDispatchState('currentChannel', key);
  core.rememberedSpeakerChannel = key;
  sendEvent('setSpeakerChannel', key);
  sendUserInfo(dispatchState.callsign || dispatchState.settings.callsign);
  endReceptionIfUnmonitored();
}

export function leaveChannel(): void {
  if (dispatchState.currentChannel === '') return;
  sendEvent('setSpeakerChannel', null);
  setDispatchState('currentChannel', '');
  core.rememberedSpeakerChannel = '';
  endReceptionIfUnmonitored();
}

function isTrunkedChannel(key: string): boolean {
  return dispatchState.zones.some((zone) => zone.channels.some((c) => c.frequency === key && c.channelType === 'trunked'));
}

export function startScanning(frequency: string): void {
  const key = frequencyKey(frequency);
  if (isPatchedWithCurrent(key)) {
    notify('Channel is patched with current channel', 'warning');
    return;
  }
  if (dispatchState.scannedChannels.includes(key)) return;
  if (isTrunkedChannel(key)) return;
  addScannedChannel(key);
  sendEvent('addListeningChannel', key);
  notify(`Now scanning ${key} MHz`, 'success');
}

export function stopScanning(frequency: string, quiet = false): void {
  unscan(frequencyKey(frequency), quiet);
  endReceptionIfUnmonitored();
}

function unscan(key: string, quiet: boolean): void {
  if (!dispatchState.scannedChannels.includes(key)) return;
  removeScannedChannels([key]);
  sendEvent('removeListeningChannel', key);
  if (!quiet) notify(`Stopped scanning ${key} MHz`, 'info');
}

/** At every disconnect: the channel to re-announce on the next link. */
export function rememberSpeakerChannel(): void {
  core.rememberedSpeakerChannel = dispatchState.currentChannel;
}

/** On a new link: the remembered speaker channel and listening channels, without updateUserInfo. */
export function restoreChannels(): void {
  const speaker = core.rememberedSpeakerChannel;
  if (speaker !== '') {
    sendEvent('setSpeakerChannel', speaker);
    setDispatchState('currentChannel', speaker);
  }
  for (const key of core.rememberedListeningChannels) sendEvent('addListeningChannel', key);
}

export function joinFirstChannelIfNone(): void {
  const first = dispatchState.zones[0]?.channels[0];
  if (dispatchState.currentChannel !== '' || !first) return;
  console.log('[dispatch] Auto-joining first channel: ' + first.frequency);
  joinChannel(first.frequency);
}

function isPlaceholder(user: ChannelUser): boolean {
  return user.name === placeholderName(user.id);
}

function knownPlayer(id: number, fromEvent: Map<number, KnownPlayer>): KnownPlayer | undefined {
  const named = fromEvent.get(id);
  if (named) return named;
  const name = cachedName(id);
  return name ? { name, nacId: cachedNacId(id) } : undefined;
}

/** One channel after a channelState: speakers in the list's order, placeholder names filled in. */
function planChannelState(channel: Channel, known: Map<number, KnownPlayer>): ChannelEdit {
  const { speakers, talkers, listeners } = rosterOf(channel);
  const speakerIds = new Set(speakers.map(String));
  const users = channel.users.filter((u) => speakerIds.has(u.id));
  const updates = new Map<ChannelUser, Partial<ChannelUser>>();
  const byId = new Map<string, ChannelUser>();
  for (const user of users) if (!byId.has(user.id)) byId.set(user.id, user);
  let appended = false;
  for (const id of speakers) {
    const idText = String(id);
    const transmitting = talkers.has(id);
    const existing = byId.get(idText);
    if (existing) {
      const patch: Partial<ChannelUser> = updates.get(existing) ?? {};
      if (existing.transmitting !== transmitting) patch.transmitting = transmitting;
      const player = isPlaceholder(existing) ? knownPlayer(id, known) : undefined;
      if (player && player.name !== existing.name) {
        patch.name = player.name;
        patch.nacId = displayNacId(id, player.nacId);
      }
      if (Object.keys(patch).length > 0) updates.set(existing, patch);
      continue;
    }
    const player = knownPlayer(id, known);
    const user: ChannelUser = {
      id: idText,
      name: player?.name ?? placeholderName(id),
      nacId: displayNacId(id, player?.nacId),
      transmitting,
      panic: false,
    };
    users.push(user);
    byId.set(idText, user);
    appended = true;
  }
  const changed = appended || users.length !== channel.users.length;
  return {
    users: changed ? users : undefined,
    updates: [...updates].map(([user, patch]) => ({ index: users.indexOf(user), patch })),
    listeners: channel.listeners !== listeners ? listeners : undefined,
  };
}

export function onChannelState(event: ChannelStatePayload): void {
  core.lastServerContact = ports.timers.now();
  cacheChannelState(event.key, { speakers: event.speakers, listeners: event.listeners, activeTalkers: event.activeTalkers });
  for (const [id, player] of event.userData) cachePlayer(id, { name: player.name, nacId: player.nacId });
  const zones = plainZones();
  const plans: ChannelPlan[] = [];
  zones.forEach((zone, zi) =>
    zone.channels.forEach((channel, ci) => {
      if (!channelMatchesFrequency(event.key, channel)) return;
      const edit = planChannelState(channel, event.userData);
      if (!isEmptyEdit(edit)) plans.push({ zone: zi, channel: ci, ...edit });
    }),
  );
  applyChannelPlans(plans, countUsers(zones, plans));
}

/** Position of the first channel (zones in order, channels in order) that matches the key. */
function firstMatchingChannel(key: string): { zone: number; channel: number; found: Channel } | undefined {
  const zones = plainZones();
  for (let zi = 0; zi < zones.length; zi++) {
    const channels = zones[zi].channels;
    for (let ci = 0; ci < channels.length; ci++) {
      if (channelMatchesFrequency(key, channels[ci])) return { zone: zi, channel: ci, found: channels[ci] };
    }
  }
  return undefined;
}

function changeListeners(event: FrequencyPayload, delta: 1 | -1): void {
  const match = firstMatchingChannel(event.key);
  if (!match) return;
  const next = Math.max(0, match.found.listeners + delta);
  if (next !== match.found.listeners) setDispatchState('zones', match.zone, 'channels', match.channel, 'listeners', next);
}

export function onListenerJoined(event: FrequencyPayload): void {
  changeListeners(event, 1);
}

export function onListenerLeft(event: FrequencyPayload): void {
  changeListeners(event, -1);
}

export function onSpeakerJoined(event: SpeakerPayload): void {
  const id = event.serverId;
  if (event.name !== undefined) cachePlayer(id, { name: event.name, nacId: event.nacId ?? '' });
  const entry = channelStateCache.get(event.key) ?? { speakers: [], listeners: [], activeTalkers: [] };
  const full = entry.speakers.length >= maxListedIds;
  if (full) console.warn(`[dispatch] speakerJoined ${event.key}: the channel already lists ${maxListedIds} speakers; not adding ${id}`);
  else if (!entry.speakers.includes(id)) entry.speakers = [...entry.speakers, id];
  cacheChannelState(event.key, entry);
  const match = firstMatchingChannel(event.key);
  const idText = String(id);
  const plans: ChannelPlan[] = [];
  if (!full && match && match.found.users.length < maxListedIds && !match.found.users.some((u) => u.id === idText)) {
    const user: ChannelUser = { id: idText, name: cachedName(id) || placeholderName(id), nacId: displayNacId(id, cachedNacId(id)), transmitting: false, panic: false };
    plans.push({ zone: match.zone, channel: match.channel, users: [...match.found.users, user], updates: [] });
  }
  // Counted whether or not a user was listed; the next channelState or status merge recounts.
  applyChannelPlans(plans, dispatchState.userCount + 1);
}

export function onSpeakerLeft(event: SpeakerPayload): void {
  const id = event.serverId;
  const entry = channelStateCache.get(event.key);
  if (entry) {
    entry.speakers = entry.speakers.filter((s) => s !== id);
    entry.activeTalkers = entry.activeTalkers.filter((s) => s !== id);
  }
  const match = firstMatchingChannel(event.key);
  const idText = String(id);
  const plans: ChannelPlan[] = [];
  if (match) {
    const channel = match.found;
    const stillInRange = hasTrunkedRange(channel) && aggregateTrunkedRange(channel.frequencyRange).speakers.includes(id);
    const users = channel.users.filter((u) => u.id !== idText);
    if (!stillInRange && users.length !== channel.users.length) plans.push({ zone: match.zone, channel: match.channel, users, updates: [] });
  }
  applyChannelPlans(plans, Math.max(0, dispatchState.userCount - 1));
}

export function onPlayerInfoUpdate(event: PlayerInfoPayload): void {
  const id = event.serverId;
  if (id === undefined || id === 0) return;
  const name = event.name || cachedName(id);
  if (!name) return;
  const nacId = event.nacId ?? (cachedNacId(id) || '');
  cachePlayer(id, { name, nacId });
  const idText = String(id);
  const plans: ChannelPlan[] = [];
  plainZones().forEach((zone, zi) =>
    zone.channels.forEach((channel, ci) => {
      const index = channel.users.findIndex((u) => u.id === idText);
      if (index < 0) return;
      const patch: Partial<ChannelUser> = { name };
      if (nacId !== '') patch.nacId = displayNacId(id, nacId);
      plans.push({ zone: zi, channel: ci, updates: [{ index, patch }] });
    }),
  );
  applyChannelPlans(plans, dispatchState.userCount);
}
