// Shape checks of the dispatch server's answers. A malformed answer is rejected whole,
// before anything is stored, so the board keeps what it had.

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

function objectMember(parent: JsonObject, key: string, where: string): JsonObject {
  const value = parent[key];
  if (value === undefined || value === null) return {};
  if (!isObject(value)) throw new MalformedAnswerError(`${where}.${key} is not an object`);
  return value;
}

function textOf(value: unknown, where: string): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  throw new MalformedAnswerError(`${where} is not a text`);
}

function serverIds(value: unknown, where: string): number[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new MalformedAnswerError(`${where} is not a list`);
  return value.map((id, i) => {
    const n = typeof id === 'number' ? id : typeof id === 'string' && id.trim() !== '' ? Number(id) : NaN;
    if (!Number.isFinite(n)) throw new MalformedAnswerError(`${where}[${i}] is not a server id`);
    return n;
  });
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

export function parseConfigAnswer(body: unknown): ConfigAnswer {
  if (!isObject(body)) throw new MalformedAnswerError('configuration is not an object');
  const zones: ConfigZoneAnswer[] = [];
  for (const [zoneId, zone] of Object.entries(objectMember(body, 'zones', 'configuration'))) {
    const where = `zones.${zoneId}`;
    if (!isObject(zone)) throw new MalformedAnswerError(`${where} is not an object`);
    const nacIds = zone.nacIds ?? [];
    if (!Array.isArray(nacIds)) throw new MalformedAnswerError(`${where}.nacIds is not a list`);
    const channels: ConfigChannelAnswer[] = [];
    for (const [channelKey, channel] of Object.entries(objectMember(zone, 'Channels', where))) {
      const cwhere = `${where}.Channels.${channelKey}`;
      if (!isObject(channel)) throw new MalformedAnswerError(`${cwhere} is not an object`);
      if (channel.frequency === undefined || channel.frequency === null) {
        throw new MalformedAnswerError(`${cwhere}.frequency is missing`);
      }
      const range = channel.frequencyRange;
      if (range !== undefined && range !== null) {
        if (!Array.isArray(range) || range.length !== 2 || !range.every((n) => typeof n === 'number')) {
          throw new MalformedAnswerError(`${cwhere}.frequencyRange is not a pair of numbers`);
        }
      }
      channels.push({
        frequency: channel.frequency,
        name: textOf(channel.name, `${cwhere}.name`),
        type: channel.type === undefined || channel.type === null ? undefined : textOf(channel.type, `${cwhere}.type`),
        frequencyRange: Array.isArray(range) ? [range[0] as number, range[1] as number] : undefined,
      });
    }
    zones.push({ id: zoneId, name: textOf(zone.name, `${where}.name`), nacIds: nacIds.map((n) => textOf(n, `${where}.nacIds`)), channels });
  }
  const alerts: ConfigAnswer['alerts'] = [];
  for (const [alertId, entry] of Object.entries(objectMember(body, 'alerts', 'configuration'))) {
    if (!isObject(entry)) throw new MalformedAnswerError(`alerts.${alertId} is not an object`);
    alerts.push({ id: alertId, entry });
  }
  const radioFx = body.radioFx;
  if (radioFx !== undefined && radioFx !== null && !isObject(radioFx)) throw new MalformedAnswerError('radioFx is not an object');
  return {
    zones,
    alerts,
    playTransmissionEffects: body.playTransmissionEffects,
    analogTransmissionEffects: body.analogTransmissionEffects,
    useCallsignSystem: body.useCallsignSystem,
    radioFx: isObject(radioFx) ? radioFx : undefined,
  };
}

export interface StatusAnswer {
  users: Array<[number, JsonObject]>;
  activeAlerts?: Record<string, string>;
  activePatches?: JsonObject[];
  panicStatus: Map<string, Set<number>>;
  channels: Array<[string, { speakers: number[]; listeners: number[]; activeTalkers: number[] }]>;
}

export function parseStatusAnswer(body: unknown): StatusAnswer {
  if (!isObject(body)) throw new MalformedAnswerError('status is not an object');
  const users: StatusAnswer['users'] = [];
  for (const [idText, player] of Object.entries(objectMember(body, 'users', 'status'))) {
    const id = Number(idText);
    if (!Number.isFinite(id) || idText.trim() === '') throw new MalformedAnswerError(`users.${idText} is not a server id`);
    if (!isObject(player)) throw new MalformedAnswerError(`users.${idText} is not an object`);
    users.push([id, player]);
  }
  let activeAlerts: Record<string, string> | undefined;
  if (body.activeAlerts !== undefined && body.activeAlerts !== null) {
    activeAlerts = {};
    for (const [key, alert] of Object.entries(objectMember(body, 'activeAlerts', 'status'))) {
      if (!isObject(alert)) throw new MalformedAnswerError(`activeAlerts.${key} is not an object`);
      const name = alert.name;
      if (name !== undefined && name !== null && name !== '') activeAlerts[key] = textOf(name, `activeAlerts.${key}.name`);
    }
  }
  let activePatches: JsonObject[] | undefined;
  if (Array.isArray(body.activePatches)) {
    activePatches = body.activePatches.map((patch, i) => {
      if (!isObject(patch)) throw new MalformedAnswerError(`activePatches[${i}] is not an object`);
      if (patch.frequencies !== undefined && !Array.isArray(patch.frequencies)) {
        throw new MalformedAnswerError(`activePatches[${i}].frequencies is not a list`);
      }
      return patch;
    });
  } else if (body.activePatches !== undefined && body.activePatches !== null) {
    throw new MalformedAnswerError('activePatches is not a list');
  }
  const panicStatus = new Map<string, Set<number>>();
  for (const [key, members] of Object.entries(objectMember(body, 'panicStatus', 'status'))) {
    const ids = Array.isArray(members)
      ? serverIds(members, `panicStatus.${key}`)
      : isObject(members)
        ? serverIds(Object.keys(members), `panicStatus.${key}`)
        : (() => {
            throw new MalformedAnswerError(`panicStatus.${key} is neither a list nor an object`);
          })();
    panicStatus.set(key, new Set(ids));
  }
  const channels: StatusAnswer['channels'] = [];
  for (const [frequency, entry] of Object.entries(objectMember(body, 'channels', 'status'))) {
    const where = `channels.${frequency}`;
    if (!isObject(entry)) throw new MalformedAnswerError(`${where} is not an object`);
    channels.push([
      frequency,
      {
        speakers: serverIds(entry.speakers, `${where}.speakers`),
        listeners: serverIds(entry.listeners, `${where}.listeners`),
        activeTalkers: serverIds(entry.activeTalkers, `${where}.activeTalkers`),
      },
    ]);
  }
  return { users, activeAlerts, activePatches, panicStatus, channels };
}
