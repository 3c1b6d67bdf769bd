// The dispatch server's HTTP side: the base URL chosen at every request, server asset URLs and
// authenticated requests carrying the session.
import { dispatchState } from '../state';

export function serverBaseUrl(): string {
  if (dispatchState.desktopEndpoint !== '') return dispatchState.desktopEndpoint;
  const fromAddress = new URLSearchParams(window.location.search).get('server');
  if (fromAddress) return fromAddress;
  return window.location.origin;
}

/** Server-hosted assets: under the desktop host's endpoint, else relative to the page's origin. */
export function serverAssetUrl(path: string): string {
  if (dispatchState.isDesktopApp && dispatchState.desktopEndpoint !== '') {
    return dispatchState.desktopEndpoint.replace(/\/$/, '') + '/' + path;
  }
  return '/' + path;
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
export async function postForStatus(path: string, body: unknown, what: string): Promise<boolean> {
  try {
    return (await postJson(path, body)).ok;
  } catch (err) {
    console.warn(`[dispatch] ${what} failed:`, err);
    return false;
  }
}

export async function readJsonObject(res: Response): Promise<Record<string, unknown>> {
  const body: unknown = await res.json();
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}
