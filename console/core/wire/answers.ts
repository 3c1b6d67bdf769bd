// Shape checks of the dispatch server's configuration and status answers, entry by entry.
// A malformed entry is skipped with a log line naming it and the rest is used; only an answer
// that is not an object at all (or whose zones cannot be read) is rejected whole.
import { formatFrequency } from '../frequency';

export class MalformedAnswerError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MalformedAnswerError';
  }
}

type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function skipEntry(where: string, why: string): void {
  console.warn(`[dispatch] Skipping ${where}: ${why}`);
}

function skipped(where: string, why: string): undefined {
  skipEntry(where, why);
  return undefined;
}

function isAbsent(value: unknown): value is undefined | null {
  return value === undefined || value === null;
}

/** A member that should hold an object of entries; anything else is skipped whole. */
function entriesOf(parent: JsonObject, key: string, where: string): Array<[string, unknown]> {
  const value = parent[key];
  if (isAbsent(value)) return [];
  if (!isObject(value)) {
    skipEntry(`${where}${key}`, 'not an object');
    return [];
  }
  return Object.entries(value);
}

/** A text, or a finite number written as text; anything else is none. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

/** A server id: a finite number or a decimal text of one. */
export function serverIdOf(value: unknown): number | undefined {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : undefined;
}

/** A list of server ids; an entry that is no id is dropped with a log line. None when not a list. */
export function serverIdList(value: unknown, where: string): number[] | undefined {
  if (isAbsent(value)) return [];
  if (!Array.isArray(value)) return undefined;
  const ids: number[] = [];
  value.forEach((entry, i) => {
    const id = serverIdOf(entry);
    if (id === undefined) skipEntry(`${where}[${i}]`, 'not a server id');
    else ids.push(id);
  });
  return ids;
}

/** A pair of numbers, each given as a number or a numeric text; none otherwise. */
function frequencyRangeOf(value: unknown): [number, number] | undefined {
  if (!Array.isArray(value) || value.length !== 2) return undefined;
  const [low, high] = value.map((n) => (typeof n === 'string' && n.trim() !== '' ? Number(n) : n));
  return typeof low === 'number' && typeof high === 'number' && Number.isFinite(low) && Number.isFinite(high) ? [low, high] : undefined;
}

export interface ConfigChannelAnswer {
  frequency: unknown;
  name: string;
  type?: string;
  frequencyRange?: [number, number];
}

export interface ConfigZoneAnswer {
  id: string;
  name: string;
  nacIds: string[];
  channels: ConfigChannelAnswer[];
}

export interface ConfigAnswer {
  zones: ConfigZoneAnswer[];
  alerts: Array<{ id: string; entry: JsonObject }>;
  playTransmissionEffects: unknown;
  analogTransmissionEffects: unknown;
  useCallsignSystem: unknown;
  radioFx?: JsonObject;
}

/** An entry's name; one that is missing or empty falls back to `fallback`, with a log line. */
function nameOr(value: unknown, fallback: string, where: string): string {
  const name = textOf(value);
  if (name !== undefined && name !== '') return name;
  console.warn(`[dispatch] ${where} has no name; it is shown as ${fallback}`);
  return fallback;
}

function configChannel(channel: unknown, where: string): ConfigChannelAnswer | undefined {
  if (!isObject(channel)) return skipped(where, 'not an object');
  const key = formatFrequency(channel.frequency);
  if (key === undefined) return skipped(where, 'no readable frequency');
  const name = nameOr(channel.name, key, where);
  const range = isAbsent(channel.frequencyRange) ? undefined : frequencyRangeOf(channel.frequencyRange);
  if (!isAbsent(channel.frequencyRange) && !range) skipEntry(`${where}.frequencyRange`, 'not a pair of numbers');
  let type: string | undefined;
  if (typeof channel.type === 'string') type = channel.type;
  else if (!isAbsent(channel.type)) skipEntry(`${where}.type`, 'not a text');
  return { frequency: channel.frequency, name, type, frequencyRange: range };
}

function configZone(zoneId: string, zone: unknown): ConfigZoneAnswer | undefined {
  const where = `zones.${zoneId}`;
  if (!isObject(zone)) return skipped(where, 'not an object');
  const name = nameOr(zone.name, zoneId, where);
  const nacIds: string[] = [];
  if (Array.isArray(zone.nacIds)) {
    zone.nacIds.forEach((n, i) => {
      const text = textOf(n);
      if (text === undefined) skipEntry(`${where}.nacIds[${i}]`, 'not a text');
      else nacIds.push(text);
    });
  } else if (!isAbsent(zone.nacIds)) {
    skipEntry(`${where}.nacIds`, 'not a list');
  }
  const channels: ConfigChannelAnswer[] = [];
  for (const [key, channel] of entriesOf(zone, 'Channels', `${where}.`)) {
    const parsed = configChannel(channel, `${where}.Channels.${key}`);
    if (parsed) channels.push(parsed);
  }
  return { id: zoneId, name, nacIds, channels };
}

export function parseConfigAnswer(body: unknown): ConfigAnswer {
  if (!isObject(body)) throw new MalformedAnswerError('configuration is not an object');
  // Zones that cannot be read at all would blank the board, so the answer counts as unreadable.
  if (!isAbsent(body.zones) && !isObject(body.zones)) throw new MalformedAnswerError('configuration zones are not an object');
  const zones: ConfigZoneAnswer[] = [];
  for (const [zoneId, zone] of Object.entries(body.zones ?? {})) {
    const parsed = configZone(zoneId, zone);
    if (parsed) zones.push(parsed);
  }
  const alerts: ConfigAnswer['alerts'] = [];
  for (const [alertId, entry] of entriesOf(body, 'alerts', '')) {
    if (isObject(entry)) alerts.push({ id: alertId, entry });
    else skipEntry(`alerts.${alertId}`, 'not an object');
  }
  let radioFx: JsonObject | undefined;
  if (isObject(body.radioFx)) radioFx = body.radioFx;
  else if (!isAbsent(body.radioFx)) skipEntry('radioFx', 'not an object');
  return {
    zones,
    alerts,
    playTransmissionEffects: body.playTransmissionEffects,
    analogTransmissionEffects: body.analogTransmissionEffects,
    useCallsignSystem: body.useCallsignSystem,
    radioFx,
  };
}

export interface ChannelStateAnswer {
  speakers: number[];
  listeners: number[];
  activeTalkers: number[];
}

export interface StatusAnswer {
  users: Array<[number, JsonObject]>;
  /** Absent when the answer carries no readable alert map: the store's map then stays. */
  activeAlerts?: Record<string, string>;
  activePatches?: JsonObject[];
  panicStatus: Map<string, Set<number>>;
  channels: Array<[string, ChannelStateAnswer]>;
}

/**
 * What one channel may put on the board and in the caches: far more players than any server has,
 * and few enough that one card's list cannot block the page.
 */
export const maxListedIds = 1000;

/** A list member cut to the first maxListedIds entries, with a log line. */
export function listedAtMost(value: unknown, where: string): unknown {
  if (!Array.isArray(value) || value.length <= maxListedIds) return value;
  console.warn(`[dispatch] ${where} lists ${value.length} ids; keeping the first ${maxListedIds}`);
  return value.slice(0, maxListedIds);
}

/** The three id lists of a channel entry; none when one of them is not a list. */
export function channelStateLists(entry: JsonObject, where: string): ChannelStateAnswer | undefined {
  const speakers = serverIdList(listedAtMost(entry.speakers, `${where}.speakers`), `${where}.speakers`);
  const listeners = serverIdList(listedAtMost(entry.listeners, `${where}.listeners`), `${where}.listeners`);
  const activeTalkers = serverIdList(listedAtMost(entry.activeTalkers, `${where}.activeTalkers`), `${where}.activeTalkers`);
  if (!speakers || !listeners || !activeTalkers) return undefined;
  return { speakers, listeners, activeTalkers };
}

function statusAlerts(body: JsonObject): Record<string, string> | undefined {
  if (isAbsent(body.activeAlerts)) return undefined;
  if (!isObject(body.activeAlerts)) return skipped('activeAlerts', 'not an object');
  const alerts: Record<string, string> = {};
  for (const [key, alert] of Object.entries(body.activeAlerts)) {
    if (!isObject(alert)) {
      skipEntry(`activeAlerts.${key}`, 'not an object');
      continue;
    }
    const name = textOf(alert.name);
    if (name === undefined && !isAbsent(alert.name)) skipEntry(`activeAlerts.${key}.name`, 'not a text');
    if (name) alerts[key] = name;
  }
  return alerts;
}

/**
 * A patch with a list of frequencies, whose members that are neither number nor text (objects,
 * nested lists) are dropped with a log line: every lookup of a member reads it as a frequency.
 */
export function checkedPatch(patch: JsonObject, members: unknown[], where: string): JsonObject {
  const frequencies = members.filter((f) => typeof f === 'number' || typeof f === 'string');
  if (frequencies.length === members.length) return patch;
  skipEntry(`${where} frequencies`, `${members.length - frequencies.length} members are neither a number nor a text`);
  return { ...patch, frequencies };
}

function statusPatches(body: JsonObject): JsonObject[] | undefined {
  if (isAbsent(body.activePatches)) return undefined;
  if (!Array.isArray(body.activePatches)) return skipped('activePatches', 'not a list');
  const patches: JsonObject[] = [];
  body.activePatches.forEach((patch, i) => {
    if (!isObject(patch)) skipEntry(`activePatches[${i}]`, 'not an object');
    else if (!Array.isArray(patch.frequencies)) skipEntry(`activePatches[${i}]`, 'frequencies is not a list');
    else patches.push(checkedPatch(patch, patch.frequencies, `activePatches[${i}]`));
  });
  return patches;
}

export function parseStatusAnswer(body: unknown): StatusAnswer {
  if (!isObject(body)) throw new MalformedAnswerError('status is not an object');
  const users: StatusAnswer['users'] = [];
  for (const [idText, player] of entriesOf(body, 'users', '')) {
    const id = serverIdOf(idText);
    if (id === undefined) skipEntry(`users.${idText}`, 'the key is not a server id');
    else if (!isObject(player)) skipEntry(`users.${idText}`, 'not an object');
    else users.push([id, player]);
  }
  const panicStatus = new Map<string, Set<number>>();
  for (const [key, members] of entriesOf(body, 'panicStatus', '')) {
    const where = `panicStatus.${key}`;
    const ids = Array.isArray(members) ? serverIdList(members, where) : isObject(members) ? serverIdList(Object.keys(members), where) : undefined;
    if (ids) panicStatus.set(key, new Set(ids));
    else skipEntry(where, 'neither a list nor an object');
  }
  const channels: StatusAnswer['channels'] = [];
  for (const [frequency, entry] of entriesOf(body, 'channels', '')) {
    const where = `channels.${frequency}`;
    const lists = isObject(entry) ? channelStateLists(entry, where) : undefined;
    if (lists) channels.push([frequency, lists]);
    else skipEntry(where, isObject(entry) ? 'an id list is not a list' : 'not an object');
  }
  return { users, activeAlerts: statusAlerts(body), activePatches: statusPatches(body), panicStatus, channels };
}
