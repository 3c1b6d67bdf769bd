// Canonical text of a frequency: every key the core stores or compares goes through here.

/** Reads a number or numeric text (leading number of a text, e.g. "154.755 MHz"), rounded half up to 4 decimals. */
export function normalizeFrequency(value: unknown): number | undefined {
  if (value === undefined || value === null) return undefined;
  let v: number;
  if (typeof value === 'number') v = value;
  else if (typeof value === 'string') v = parseFloat(value);
  else return undefined;
  // Infinity has no plain decimal form, so it is as unreadable as NaN; a huge finite number
  // (1e305) overflows to Infinity when scaled for rounding and is unreadable the same way.
  const rounded = Math.round(v * 10000) / 10000;
  return Number.isFinite(rounded) ? rounded : undefined;
}

/** Shortest round-trip digits of a double in plain notation (no exponent). */
export function plainDecimal(n: number): string {
  if (n === 0) return '0'; // also -0
  const text = String(n);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, fraction = '', exponentText] = match;
  const digits = lead + fraction;
  const exponent = Number(exponentText);
  const pointAt = 1 + exponent;
  if (pointAt <= 0) return `${sign}0.${'0'.repeat(-pointAt)}${digits}`;
  if (pointAt >= digits.length) return sign + digits + '0'.repeat(pointAt - digits.length);
  return `${sign}${digits.slice(0, pointAt)}.${digits.slice(pointAt)}`;
}

export function formatFrequency(value: unknown): string | undefined {
  const n = normalizeFrequency(value);
  return n === undefined ? undefined : plainDecimal(n);
}

export function frequencyKey(value: unknown): string {
  return formatFrequency(value) ?? '0';
}

export interface FrequencyRangeChannel {
  frequency: string;
  channelType?: string;
  frequencyRange?: [number, number];
}

export function hasTrunkedRange(channel: FrequencyRangeChannel): channel is FrequencyRangeChannel & { frequencyRange: [number, number] } {
  return channel.channelType === 'trunked' && Array.isArray(channel.frequencyRange) && channel.frequencyRange.length >= 2;
}

export function inRange(key: string, range: [number, number]): boolean {
  const n = Number(key);
  return n >= range[0] && n <= range[1];
}

export function channelMatchesFrequency(key: string, channel: FrequencyRangeChannel): boolean {
  if (channel.frequency === key) return true;
  return hasTrunkedRange(channel) && inRange(key, channel.frequencyRange);
}

/** Dispatch consoles (negative ids) show the last four hex digits of their id; players their NAC. */
export function displayNacId(serverId: number, nacId: string | undefined | null): string | undefined {
  if (serverId < 0) return Math.abs(serverId).toString(16).toUpperCase().slice(-4);
  return typeof nacId === 'string' && nacId !== '' ? nacId : undefined;
}
