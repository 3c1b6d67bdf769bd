// Shape checks of incoming realtime events. Each reader gives the payload in the form the
// handlers use (frequencies as frequency keys, ids as numbers), or none with a log line naming
// the event and what is wrong, so a malformed event changes nothing and throws nothing.
import { formatFrequency } from '../frequency';
import type { Patch } from '../records';
import { channelStateLists, checkedPatch, isObject, maxListedIds, serverIdOf, skipEntry, textOf, type ChannelStateAnswer } from './answers';

type JsonObject = Record<string, unknown>;

function ignored(event: string, why: string): undefined {
  console.warn(`[dispatch] Ignoring ${event}: ${why}`);
  return undefined;
}

function objectPayload(event: string, payload: unknown): JsonObject | undefined {
  return isObject(payload) ? payload : ignored(event, 'the payload is not an object');
}

/** A text member when present; a member of another kind is dropped with a log line. */
function optionalText(event: string, payload: JsonObject, key: string): string | undefined {
  const value = payload[key];
  if (value === undefined || value === null) return undefined;
  const text = textOf(value);
  if (text === undefined) console.warn(`[dispatch] Ignoring ${key} of ${event}: not a text`);
  return text;
}

function frequencyOf(event: string, payload: JsonObject): string | undefined {
  return formatFrequency(payload.frequency) ?? ignored(event, 'no readable frequency');
}

export interface KnownPlayer {
  name: string;
  nacId: string;
}

export interface ChannelStatePayload extends ChannelStateAnswer {
  key: string;
  /** Players the event names, by numeric id; only entries with a non-empty name. */
  userData: Map<number, KnownPlayer>;
}

function userDataOf(value: unknown): Map<number, KnownPlayer> {
  const known = new Map<number, KnownPlayer>();
  if (value === undefined || value === null) return known;
  if (!isObject(value)) {
    console.warn('[dispatch] Ignoring userData of channelState: not an object');
    return known;
  }
  let read = 0;
  for (const idText in value) {
    if (!Object.prototype.hasOwnProperty.call(value, idText)) continue;
    if (++read > maxListedIds) {
      console.warn(`[dispatch] channelState userData names more than ${maxListedIds} players; keeping the first ${maxListedIds}`);
      break;
    }
    const player = value[idText];
    const id = serverIdOf(idText);
    if (id === undefined || !isObject(player)) {
      skipEntry(`channelState userData.${idText}`, id === undefined ? 'the key is not a server id' : 'not an object');
      continue;
    }
    const name = textOf(player.name);
    if (name) known.set(id, { name, nacId: textOf(player.nacId) ?? '' });
  }
  return known;
}

export function readChannelState(payload: unknown): ChannelStatePayload | undefined {
  const p = objectPayload('channelState', payload);
  const key = p && frequencyOf('channelState', p);
  if (!p || !key) return undefined;
  const lists = channelStateLists(p, `channelState ${key}`);
  if (!lists) return ignored('channelState', 'an id list is not a list');
  return { key, ...lists, userData: userDataOf(p.userData) };
}

export interface FrequencyPayload {
  key: string;
}

export function readFrequencyEvent(event: string, payload: unknown): FrequencyPayload | undefined {
  const p = objectPayload(event, payload);
  const key = p && frequencyOf(event, p);
  return key ? { key } : undefined;
}

export interface SpeakerPayload {
  key: string;
  serverId: number;
  name?: string;
  nacId?: string;
}

/** An object payload naming a frequency and a player, as the speaker, talker and voice events do. */
function playerOnFrequency(event: string, payload: unknown): { p: JsonObject; key: string; serverId: number } | undefined {
  const p = objectPayload(event, payload);
  const key = p && frequencyOf(event, p);
  if (!p || !key) return undefined;
  const serverId = serverIdOf(p.serverId);
  if (serverId === undefined) return ignored(event, 'no readable serverId');
  return { p, key, serverId };
}

export function readSpeakerEvent(event: 'speakerJoined' | 'speakerLeft', payload: unknown): SpeakerPayload | undefined {
  const read = playerOnFrequency(event, payload);
  if (!read) return undefined;
  const { p, key, serverId } = read;
  return { key, serverId, name: optionalText(event, p, 'name'), nacId: optionalText(event, p, 'nacId') };
}

export interface PlayerInfoPayload {
  /** None (like 0) when the event names no player. */
  serverId?: number;
  name?: string;
  nacId?: string;
}

/** An optional server id: none when absent; the whole event is malformed when it cannot be read. */
function optionalServerId(event: string, p: JsonObject): { serverId?: number } | undefined {
  if (p.serverId === undefined || p.serverId === null) return {};
  const serverId = serverIdOf(p.serverId);
  return serverId === undefined ? ignored(event, 'serverId is not a server id') : { serverId };
}

export function readPlayerInfoUpdate(payload: unknown): PlayerInfoPayload | undefined {
  const p = objectPayload('playerInfoUpdate', payload);
  const id = p && optionalServerId('playerInfoUpdate', p);
  if (!p || !id) return undefined;
  return { ...id, name: optionalText('playerInfoUpdate', p, 'name'), nacId: optionalText('playerInfoUpdate', p, 'nacId') };
}

export interface TalkingStatePayload {
  serverId: number;
  key: string;
  state: boolean;
}

export function readTalkingState(payload: unknown): TalkingStatePayload | undefined {
  const read = playerOnFrequency('talkingState', payload);
  if (!read) return undefined;
  if (typeof read.p.state !== 'boolean') return ignored('talkingState', 'state is not true or false');
  return { serverId: read.serverId, key: read.key, state: read.p.state };
}

export interface IncomingVoice {
  data: string;
  serverId: number;
  key: string;
  encoding: string;
}

export function readVoice(payload: unknown): IncomingVoice | undefined {
  const read = playerOnFrequency('voice', payload);
  if (!read) return undefined;
  const { p, key, serverId } = read;
  if (typeof p.data !== 'string') return ignored('voice', 'data is not a text');
  return { data: p.data, serverId, key, encoding: typeof p.encoding === 'string' ? p.encoding : 'opus' };
}

/**
 * Siren and helicopter lists: an array (index i is player i+1) or an object by player id. A list
 * of any other shape lists nobody, so that the sounds of players no longer listed stop.
 */
export function readPlayerList(event: string, payload: unknown): unknown[] | JsonObject {
  if (Array.isArray(payload) || isObject(payload)) return payload;
  console.warn(`[dispatch] Taking ${event} as empty: neither a list nor an object`);
  return [];
}

export interface GunshotPayload {
  serverId?: number;
  distance?: number;
}

export function readGunshot(payload: unknown): GunshotPayload | undefined {
  const p = objectPayload('gunshotDuringTransmission', payload);
  const id = p && optionalServerId('gunshotDuringTransmission', p);
  if (!p || !id) return undefined;
  const distance = typeof p.distance === 'number' && Number.isFinite(p.distance) ? p.distance : undefined;
  return { ...id, distance };
}

export interface ConfigUpdatePayload {
  radioFx?: JsonObject;
  playTransmissionEffects?: unknown;
  analogTransmissionEffects?: unknown;
}

export function readConfigUpdate(payload: unknown): ConfigUpdatePayload | undefined {
  const p = objectPayload('configUpdate', payload);
  if (!p) return undefined;
  const update: ConfigUpdatePayload = {};
  if (isObject(p.radioFx)) update.radioFx = p.radioFx;
  else if (p.radioFx !== undefined && p.radioFx !== null) console.warn('[dispatch] Ignoring radioFx of configUpdate: not an object');
  if ('playTransmissionEffects' in p) update.playTransmissionEffects = p.playTransmissionEffects;
  if ('analogTransmissionEffects' in p) update.analogTransmissionEffects = p.analogTransmissionEffects;
  return update;
}

export interface NotificationPayload {
  type: string;
  message?: string;
  /** The frequency as sent (a number or a text), when given. */
  frequency?: number | string;
  tone?: string;
}

export function readDispatchNotification(payload: unknown): NotificationPayload | undefined {
  const p = objectPayload('dispatchNotification', payload);
  if (!p) return undefined;
  const type = textOf(p.type);
  if (type === undefined) return ignored('dispatchNotification', 'type is not a text');
  const frequency = p.frequency === undefined || p.frequency === null ? undefined : p.frequency;
  if (frequency !== undefined && typeof frequency !== 'number' && typeof frequency !== 'string') {
    return ignored('dispatchNotification', 'frequency is neither a number nor a text');
  }
  return { type, message: optionalText('dispatchNotification', p, 'message'), frequency, tone: optionalText('dispatchNotification', p, 'tone') };
}

export function readServerTone(payload: unknown): { tone: string } | undefined {
  const p = objectPayload('serverTone', payload);
  if (!p) return undefined;
  const tone = textOf(p.tone);
  return tone ? { tone } : ignored('serverTone', 'no tone name');
}

/** A patch as the server sent it, once it has an id and a list of frequencies (members that are no frequency dropped). */
export function readPatchCreated(payload: unknown): Patch | undefined {
  const p = objectPayload('patchCreated', payload);
  if (!p) return undefined;
  if (typeof p.id !== 'string' && typeof p.id !== 'number') return ignored('patchCreated', 'no id');
  if (!Array.isArray(p.frequencies)) return ignored('patchCreated', 'frequencies is not a list');
  return checkedPatch(p, p.frequencies, 'patchCreated') as unknown as Patch;
}

export function readPatchRemoved(payload: unknown): { id: string | number } | undefined {
  const p = objectPayload('patchRemoved', payload);
  if (!p) return undefined;
  return typeof p.id === 'string' || typeof p.id === 'number' ? { id: p.id } : ignored('patchRemoved', 'no id');
}
