// Tone tables per radio model: the "tones.json" files (comments allowed) under the server's
// sound assets, overlaid by the model's own file and by tones merged in from the server's list.
import { fetchWithinTimeLimit } from './timedFetch';

export interface ToneStep {
  freq: number;
  duration: number;
  delay?: number;
}

/** Sine steps; an empty list is a WAV tone named after the tone. */
export type ToneDefinition = ToneStep[];
export type ToneTable = Record<string, ToneDefinition>;

/** Removes line and block comments; nothing inside a double-quoted string is a comment. */
export function stripJsonComments(text: string): string {
  let out = '';
  let i = 0;
  const n = text.length;
  while (i < n) {
    const c = text[i];
    if (c === '"') {
      const start = i;
      i += 1;
      while (i < n && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
      i = Math.min(i + 1, n);
      out += text.slice(start, i);
    } else if (c === '/' && text[i + 1] === '/') {
      while (i < n && text[i] !== '\n' && text[i] !== '\r') i += 1;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? n : end + 2;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

function isStep(value: unknown): value is ToneStep {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const s = value as Record<string, unknown>;
  const finite = (x: unknown) => typeof x === 'number' && Number.isFinite(x);
  return finite(s.freq) && finite(s.duration) && (s.duration as number) >= 0
    && (s.delay === undefined || s.delay === null || (finite(s.delay) && (s.delay as number) >= 0));
}

export function isToneDefinition(value: unknown): value is ToneDefinition {
  return Array.isArray(value) && value.every(isStep);
}

/**
 * The playable entries of a parsed table, names upper-cased (a later name that differs only in case
 * wins). Entries that are not lists of steps are left out with a log line naming `origin`.
 */
export function toneEntries(value: unknown, origin: string): ToneTable {
  const table: ToneTable = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    console.warn(`[tone] Ignoring ${origin}: not an object of tone definitions`);
    return table;
  }
  for (const [name, definition] of Object.entries(value)) {
    if (!isToneDefinition(definition)) {
      console.warn(`[tone] Ignoring tone ${name} in ${origin}: not a list of steps with numeric freq and duration`);
      continue;
    }
    table[name.toUpperCase()] = definition;
  }
  return table;
}

// A file that is missing or refused adds nothing, silently; one that arrives but cannot be read,
// or never arrives within the time limit, says so.
async function fetchToneFile(url: string): Promise<Record<string, unknown>> {
  let text: string | null;
  try {
    text = await fetchWithinTimeLimit(url, (answer) => (answer.ok ? answer.text() : Promise.resolve(null)));
  } catch {
    return {};
  }
  if (text === null) return {};
  const json = stripJsonComments(text);
  // A file holding only comments is an empty table, not a broken one.
  if (json.trim() === '') return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch (err) {
    console.warn(`[tone] Ignoring tone file ${url}: not JSON (${err instanceof Error ? err.message : String(err)})`);
    return {};
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    console.warn(`[tone] Ignoring tone file ${url}: not an object of tone definitions`);
    return {};
  }
  return parsed as Record<string, unknown>;
}

export class ToneManager {
  loadedTones = new Map<string, ToneTable>();
  basePath: string;
  wavBaseUrl: string | null = null;

  constructor(basePath = '/client/radios') {
    this.basePath = basePath;
  }

  /** Fills the model's table from the default file and the model's own; never fails. */
  async load(model: string): Promise<void> {
    const existing = this.loadedTones.get(model);
    if (existing && Object.keys(existing).length > 0) return;
    const defaultUrl = `${this.basePath}/default/tones.json`;
    const defaultPart = await fetchToneFile(defaultUrl);
    const modelUrl = `${this.basePath}/${model}/tones.json`;
    const modelPart = model !== 'default' ? await fetchToneFile(modelUrl) : {};
    // Names written alike overlay first; then the combined list is upper-cased in that order.
    const combined = toneEntries({ ...defaultPart, ...modelPart }, model === 'default' ? defaultUrl : `${defaultUrl} and ${modelUrl}`);
    // Tones merged while the files were in flight stay and win over file entries.
    const merged = this.loadedTones.get(model) ?? {};
    this.loadedTones.set(model, { ...combined, ...merged });
  }

  getTone(model: string, name: string | null | undefined): ToneDefinition | null {
    const table = this.loadedTones.get(model) ?? this.loadedTones.get('default');
    if (!table) return null;
    const key = String(name ?? '').toUpperCase();
    return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null;
  }

  static isWavTone(definition: unknown): boolean {
    return Array.isArray(definition) && definition.length === 0;
  }

  wavCandidates(name: string, model: string): string[] {
    const file = `${String(name).toLowerCase()}.wav`;
    if (this.wavBaseUrl !== null) return [`${this.wavBaseUrl}/${file}`];
    const candidates: string[] = [];
    if (model && model !== 'default') candidates.push(`${this.basePath}/${model}/sounds/${file}`);
    candidates.push(`${this.basePath}/default/sounds/${file}`);
    return candidates;
  }

  /** The first candidate that answers a GET with success, with that answer; network errors and hangs miss. */
  async fetchWav(name: string, model: string): Promise<{ url: string; answer: Response } | null> {
    for (const url of this.wavCandidates(name, model)) {
      try {
        const answer = await fetchWithinTimeLimit(url, async (answer) => answer);
        if (answer.ok) return { url, answer };
      } catch {
        // Try the next place.
      }
    }
    return null;
  }

  async resolveWavUrl(name: string, model: string): Promise<string | null> {
    const found = await this.fetchWav(name, model);
    if (!found) return null;
    found.answer.body?.cancel().catch(() => {});
    return found.url;
  }

  merge(model: string, tones: unknown): void {
    const entries = toneEntries(tones, `the tones merged into ${model}`);
    const table = this.loadedTones.get(model) ?? {};
    Object.assign(table, entries);
    this.loadedTones.set(model, table);
  }

  clear(): void {
    this.loadedTones.clear();
  }
}
