// The server's tone table: fetched for the engine's "default" model and offered, without the
// console's own tones, as the list a broadcast can choose from. Both the engine's creation and
// the connect sequence fetch it.
import { ports } from './ports';
import type { ToneEntry } from './records';
import { setDispatchState } from './state';
import { isObject } from './wire/answers';
import { apiFetch, jsonOf } from './wire/http';

/** Tones the console plays itself; never offered for a broadcast. */
export const builtInTones = ['PTT', 'PTT_END', 'TX_START', 'TX_END', 'TX_INTERFERENCE', 'BONK'];

/** The tone table by upper-case name (a later duplicate replaces an earlier one), or none when the fetch failed. */
export async function requestToneTable(): Promise<Record<string, unknown> | undefined> {
  try {
    const res = await apiFetch('/radio/dispatch/tones');
    if (!res.ok) return undefined;
    const body = jsonOf(res);
    if (!isObject(body)) {
      console.warn('[dispatch] Ignoring the tone list: not an object');
      return undefined;
    }
    const table: Record<string, unknown> = {};
    for (const [name, tone] of Object.entries(body)) table[name.toUpperCase()] = tone;
    return table;
  } catch (err) {
    console.warn('[dispatch] Failed to fetch tones:', err instanceof Error ? err.message : err);
    return undefined;
  }
}

export function toneEntries(table: Record<string, unknown>): ToneEntry[] {
  return Object.keys(table)
    .filter((id) => !builtInTones.includes(id))
    .map((id) => ({ id, name: id.replace(/_/g, ' ') }));
}

/**
 * A fetched table: merged into the engine at once when it exists, else once it has been created
 * (which fetches the table a second time for itself).
 */
export function applyToneTable(table: Record<string, unknown>): void {
  const existing = ports.audio.existing();
  if (existing) existing.mergeTones('default', table);
  else {
    ports.audio.ensure().then(
      (engine) => engine.mergeTones('default', table),
      (err: unknown) => console.warn('[dispatch] Server tones not merged: no audio engine:', err instanceof Error ? err.message : err),
    );
  }
  setDispatchState('tones', toneEntries(table));
}

/** The tone fetch; the lifecycle runs the same two steps for the link it belongs to. */
export async function fetchTones(): Promise<void> {
  const table = await requestToneTable();
  if (table) applyToneTable(table);
}
