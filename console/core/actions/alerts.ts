// Alerts, tones, broadcasts and patches: the dispatcher's actions and the server's notifications,
// tones and patch announcements. The console changes its patch list only when the server
// announces a change; a toggle alert changes only when the server accepted it.
import { produce } from 'solid-js/store';
import { isMonitored, resolveAlertTone } from '../channelHelpers';
import { playEngineTone } from '../engineCalls';
import { frequencyKey } from '../frequency';
import { notify, type NotifyType } from '../notify';
import { sendEvent } from '../outgoing';
import { ports } from '../ports';
import { endReceptionIfUnmonitored } from '../receiveEffects';
import type { AlertDefinition, Patch } from '../records';
import { core, dispatchState, removeScannedChannels, setDispatchState } from '../state';
import { isObject } from '../wire/answers';
import { jsonOf, postForStatus, postJson } from '../wire/http';
import type { NotificationPayload } from '../wire/payloads';

export { builtInTones, fetchTones } from '../toneList';

/**
 * A tone the console plays for its own alert or broadcast, only on a monitored channel; the time
 * is kept so the server's echo of it is not played a second time.
 */
function playLocalTone(tone: string | undefined, key: string): void {
  if (!tone || !isMonitored(key)) return;
  const name = tone.toUpperCase();
  core.localToneStamps.set(name, ports.timers.now());
  playEngineTone(name);
}

export async function triggerAlert(frequency: string, alert: AlertDefinition): Promise<void> {
  const key = frequencyKey(frequency);
  if (alert.type !== 'toggle') {
    playLocalTone(resolveAlertTone(alert.raw, 'activate'), key);
    await postForStatus('/radio/dispatch/alert/oneshot', { frequency: key, alertConfig: alert.raw }, 'One-shot alert');
    return;
  }
  const active = dispatchState.activeAlerts[key] === alert.name;
  playLocalTone(resolveAlertTone(alert.raw, active ? 'deactivate' : 'activate'), key);
  const path = active ? '/radio/dispatch/alert/clear' : '/radio/dispatch/alert/trigger';
  const body = { frequency: key, alertType: alert.name, alertConfig: alert.raw };
  if (!(await postForStatus(path, body, active ? 'Alert clear' : 'Alert trigger'))) return;
  setDispatchState(
    'activeAlerts',
    produce((alerts) => {
      if (active) delete alerts[key];
      else alerts[key] = alert.name;
    }),
  );
}

export interface Broadcast {
  type: string;
  message: string;
  tone?: string | null;
  frequency: string;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** Sends a broadcast; true when the server accepted it. */
export async function sendBroadcast(broadcast: Broadcast): Promise<boolean> {
  const key = frequencyKey(broadcast.frequency);
  const alert = dispatchState.alerts.find((a) => a.name === broadcast.type);
  const persistent = alert?.type === 'toggle';
  const color = alert?.color ?? null;
  const defaultTone = nonEmptyText(alert?.raw.tones?.activate) ?? nonEmptyText(alert?.raw.tone);
  const tone = broadcast.tone && broadcast.tone !== 'none' ? broadcast.tone : defaultTone;
  if (persistent) {
    const active = dispatchState.activeAlerts[key];
    if (active !== undefined && active !== broadcast.type) {
      await postForStatus('/radio/dispatch/alert/clear', { frequency: key }, 'Alert clear before a broadcast');
    }
    // Marked before sending, and kept whatever the broadcast's outcome.
    setDispatchState('activeAlerts', key, broadcast.type);
  }
  const body = { frequency: key, type: broadcast.type, message: broadcast.message, tone: tone ?? null, isPersistent: persistent, color };
  // The server's echo of the tone may come before its answer, so the tone counts as played from
  // the moment the broadcast goes out (a refused one is announced to nobody).
  if (tone && isMonitored(key)) core.localToneStamps.set(tone.toUpperCase(), ports.timers.now());
  const ok = await postForStatus('/radio/dispatch/broadcast', body, 'Broadcast');
  if (ok) {
    notify(`Broadcast sent to ${key} MHz`, 'success');
    playLocalTone(tone, key);
  }
  return ok;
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

// A map, not an object: a type such as __proto__ or toString must find nothing.
const notificationTypes = new Map<string, NotifyType>([
  ['alert_activated', 'warning'],
  ['alert_cleared', 'success'],
  ['oneshot_alert', 'info'],
  ['broadcast_alert', 'info'],
  ['tone_triggered', 'success'],
]);

export function onDispatchNotification(notification: NotificationPayload): void {
  const { type, message, frequency, tone } = notification;
  if (frequency !== undefined && !isMonitored(frequency)) return;
  const text = message ?? `${type} on ${frequency === undefined ? 'unknown' : String(frequency)}`;
  notify(text, notificationTypes.get(type) ?? 'info');
  if (tone && frequency !== undefined) playEngineTone(tone);
}

export function onServerTone({ tone }: { tone: string }): void {
  const playedAt = core.localToneStamps.get(tone.toUpperCase());
  if (playedAt !== undefined && ports.timers.now() - playedAt < core.toneEchoWindowMs) return;
  playEngineTone(tone);
}

export function onPatchCreated(patch: Patch): void {
  if (!dispatchState.activePatches.some((p) => p.id === patch.id)) {
    setDispatchState('activePatches', (list) => [...list, patch]);
  }
  const current = dispatchState.currentChannel;
  const members = patch.frequencies.map((f) => frequencyKey(f));
  if (!current || !members.includes(current)) return;
  // The other members become main-channel traffic: they leave the scan list when any was scanned.
  const others = members.filter((k) => k !== current);
  if (!others.some((k) => dispatchState.scannedChannels.includes(k))) return;
  removeScannedChannels(others);
  for (const key of others) sendEvent('removeListeningChannel', key);
}

export function onPatchRemoved({ id }: { id: string | number }): void {
  setDispatchState('activePatches', (list) => list.filter((p) => p.id !== id));
  endReceptionIfUnmonitored();
}

export type PatchResult = { success: true } | { success: false; error: string };

/** A refused request reports the answer's error, else its status; a failed one its message. */
async function patchRequest(path: string, body: unknown): Promise<PatchResult> {
  try {
    const res = await postJson(path, body);
    if (res.ok) return { success: true };
    let answer: unknown = {};
    try {
      answer = jsonOf(res);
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
