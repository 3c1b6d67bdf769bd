// Alerts, tones, broadcasts and patches: the dispatcher's actions and the server's notifications,
// tones and patch announcements. The tone list and the patch requests are here; the alert,
// broadcast and notification logic comes with the alert work and is named here already.
import { ports } from '../ports';
import type { AlertDefinition, Patch, ToneEntry } from '../records';
import { setDispatchState } from '../state';
import { isObject } from '../wire/answers';
import { apiFetch, postJson } from '../wire/http';
import type { NotificationPayload } from '../wire/payloads';

export const builtInTones = ['PTT', 'PTT_END', 'TX_START', 'TX_END', 'TX_INTERFERENCE', 'BONK'];

function pending(operation: string): void {
  console.info(`[dispatch] ${operation} is not built yet`);
}

export async function triggerAlert(frequency: string, alert: AlertDefinition): Promise<void> {
  pending(`triggerAlert(${frequency}, ${alert.name})`);
}

export async function fetchTones(): Promise<void> {
  let table: Record<string, unknown>;
  try {
    const res = await apiFetch('/radio/dispatch/tones');
    if (!res.ok) return;
    const body: unknown = await res.json();
    if (!isObject(body)) {
      console.warn('[dispatch] Ignoring the tone list: not an object');
      return;
    }
    table = {};
    for (const [name, tone] of Object.entries(body)) table[name.toUpperCase()] = tone;
  } catch (err) {
    console.warn('[dispatch] Failed to fetch tones:', err);
    return;
  }
  void mergeServerTones(table);
  const tones: ToneEntry[] = Object.keys(table)
    .filter((id) => !builtInTones.includes(id))
    .map((id) => ({ id, name: id.replace(/_/g, ' ') }));
  setDispatchState('tones', tones);
}

async function mergeServerTones(table: Record<string, unknown>): Promise<void> {
  try {
    const engine = ports.audio.existing() ?? (await ports.audio.ensure());
    engine.mergeTones?.('default', table);
  } catch (err) {
    console.info('[dispatch] Server tones wait for the audio engine:', err instanceof Error ? err.message : err);
  }
}

export interface Broadcast {
  type: string;
  message: string;
  tone?: string | null;
  frequency: string;
}

export async function sendBroadcast(broadcast: Broadcast): Promise<boolean> {
  pending(`sendBroadcast(${broadcast.frequency})`);
  return false;
}

export function openBroadcast(frequency: string): void {
  setDispatchState({ broadcastTargetFreq: frequency, broadcastOpen: true });
}

export function closeBroadcast(): void {
  setDispatchState({ broadcastOpen: false, broadcastTargetFreq: '' });
}

export function openPatchPanel(): void {
  setDispatchState('patchPanelOpen', true);
}

export function closePatchPanel(): void {
  setDispatchState('patchPanelOpen', false);
}

export function onDispatchNotification(notification: NotificationPayload): void {
  pending(`dispatchNotification ${notification.type}`);
}

export function onServerTone(tone: { tone: string }): void {
  pending(`serverTone ${tone.tone}`);
}

/** Takes the patch in; leaving scanned members of a patch with the joined channel comes with the patch work. */
export function onPatchCreated(patch: Patch): void {
  pending(`patchCreated ${patch.id}`);
}

export function onPatchRemoved(removed: { id: string | number }): void {
  pending(`patchRemoved ${removed.id}`);
}

export type PatchResult = { success: true } | { success: false; error: string };

async function patchRequest(path: string, body: unknown): Promise<PatchResult> {
  try {
    const res = await postJson(path, body);
    if (res.ok) return { success: true };
    let answer: unknown = {};
    try {
      answer = await res.json();
    } catch {
      answer = {};
    }
    const error = isObject(answer) ? answer.error : undefined;
    return { success: false, error: typeof error === 'string' && error !== '' ? error : `HTTP ${res.status}` };
  } catch (err) {
    const message = err instanceof Error ? err.message : '';
    return { success: false, error: message || 'Network error' };
  }
}

export function createPatch(label: string, frequencies: number[]): Promise<PatchResult> {
  return patchRequest('/api/patch/create', { label, frequencies });
}

export function removePatch(id: string | number): Promise<PatchResult> {
  return patchRequest('/api/patch/remove', { id });
}
