// The dispatch server's HTTP interface: base URL, authenticated requests, and the user and patch requests.
import { notify } from './notify';
import { dispatchState } from './state';

export function serverBaseUrl(): string {
  if (dispatchState.desktopEndpoint !== '') return dispatchState.desktopEndpoint;
  const fromAddress = new URLSearchParams(window.location.search).get('server');
  if (fromAddress) return fromAddress;
  return window.location.origin;
}

export function apiFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = {
    'Content-Type': 'application/json',
    Authorization: `Bearer ${dispatchState.authToken}`,
    'X-Session-ID': dispatchState.sessionId,
    ...((init.headers as Record<string, string> | undefined) ?? {}),
  };
  return fetch(serverBaseUrl() + path, { ...init, headers });
}

export function postJson(path: string, body: unknown): Promise<Response> {
  return apiFetch(path, { method: 'POST', body: JSON.stringify(body) });
}

/** Sends a request whose status is all that matters; a network failure counts as not ok. */
async function postForStatus(path: string, body: unknown, what: string): Promise<boolean> {
  try {
    return (await postJson(path, body)).ok;
  } catch (err) {
    console.warn(`[dispatch] ${what} failed:`, err);
    return false;
  }
}

export async function alertUser(userId: string, message: string, frequency: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/alert', { userId: parseInt(userId, 10), message, frequency }, 'User alert');
  if (ok) notify('Alert sent', 'success');
  return ok;
}

export async function setPlayerCallsign(userId: string, callsign: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/set-player-callsign', { userId, callsign }, 'Callsign change');
  if (ok) notify(callsign === '' ? 'Callsign reset' : `Callsign set to ${callsign}`, 'success');
  return ok;
}

export async function disconnectUser(userId: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/disconnect', { userId: parseInt(userId, 10) }, 'User disconnect');
  if (ok) notify('User disconnected', 'warning');
  return ok;
}

export function moveUserToChannel(userId: string, frequency: string, oldFrequency: string): Promise<boolean> {
  return postForStatus(
    '/radio/dispatch/switchChannel',
    { serverId: parseInt(userId, 10), frequency, oldFrequency },
    'Channel move',
  );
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
    const error = answer && typeof answer === 'object' ? (answer as { error?: unknown }).error : undefined;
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
