// Lookups over the store and the caches: monitoring, patches, trunked ranges, player names, alert tones.
import { frequencyKey, inRange } from './frequency';
import type { AlertConfigEntry } from './records';
import { channelStateCache, dispatchState, playerInfoCache } from './state';

/** How a user without a known name is shown. */
export function placeholderName(id: number | string): string {
  return `Player ${id}`;
}

export function cachedName(id: number): string {
  const name = playerInfoCache.get(id)?.name;
  return typeof name === 'string' ? name : '';
}

export function cachedNacId(id: number): string {
  const nacId = playerInfoCache.get(id)?.nacId;
  return typeof nacId === 'string' ? nacId : '';
}

export interface TrunkedAggregate {
  speakers: number[];
  activeTalkers: number[];
  listenerCount: number;
}

export function aggregateTrunkedRange(range: [number, number]): TrunkedAggregate {
  const speakers = new Set<number>();
  const activeTalkers = new Set<number>();
  let listenerCount = 0;
  for (const [key, entry] of channelStateCache) {
    if (!inRange(key, range)) continue;
    for (const id of entry.speakers) speakers.add(id);
    for (const id of entry.activeTalkers) activeTalkers.add(id);
    listenerCount += entry.listeners.length;
  }
  return { speakers: [...speakers], activeTalkers: [...activeTalkers], listenerCount };
}

export function resolveAlertTone(entry: AlertConfigEntry | undefined | null, action: 'activate' | 'deactivate'): string | undefined {
  if (!entry) return undefined;
  const fromTones = entry.tones && typeof entry.tones === 'object' ? entry.tones[action] : undefined;
  if (typeof fromTones === 'string' && fromTones !== '') return fromTones;
  if (typeof entry.tone === 'string' && entry.tone !== '') return entry.tone;
  return action === 'deactivate' ? 'ALERT_B' : undefined;
}

export function isMonitored(frequency: unknown): boolean {
  const key = frequencyKey(frequency);
  return key === dispatchState.currentChannel || dispatchState.scannedChannels.includes(key);
}

export function patchedWith(a: unknown, b: unknown): string | undefined {
  const ka = frequencyKey(a);
  const kb = frequencyKey(b);
  if (ka === kb) return kb;
  for (const patch of dispatchState.activePatches) {
    const members = Array.isArray(patch.frequencies) ? patch.frequencies.map((f) => frequencyKey(f)) : [];
    if (members.includes(ka) && members.includes(kb)) return kb;
  }
  return undefined;
}

export function classifyFrequency(frequency: unknown): { isMain: boolean; isScanned: boolean } {
  const k = frequencyKey(frequency);
  const current = dispatchState.currentChannel;
  const scanned = dispatchState.scannedChannels;
  if (current && current === k) return { isMain: true, isScanned: false };
  if (scanned.includes(k)) return { isMain: false, isScanned: true };
  if (current && patchedWith(k, current) !== undefined) return { isMain: true, isScanned: false };
  if (scanned.some((s) => patchedWith(k, s) !== undefined)) return { isMain: false, isScanned: true };
  return { isMain: false, isScanned: false };
}

export function isPatchedWithCurrent(frequency: unknown): boolean {
  const current = dispatchState.currentChannel;
  const k = frequencyKey(frequency);
  if (!current || k === current) return false;
  return patchedWith(k, current) !== undefined;
}
