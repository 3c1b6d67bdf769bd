// The dispatch server's HTTP side: the base URL chosen at every request, server asset URLs, and
// every request of the console, which has a time limit and whose answer body is always read.
import { ports } from '../ports';
import { dispatchState } from '../state';

/** A server that accepts a request but never answers it fails it after this long. */
export const requestTimeLimitMs = 10000;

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

/** A settled answer: its status and its whole body as text. */
export interface ServerAnswer {
  status: number;
  ok: boolean;
  text: string;
}

export class RequestTimeoutError extends Error {
  constructor(url: string) {
    super(`No answer from ${url} within ${requestTimeLimitMs} ms`);
    this.name = 'RequestTimeoutError';
  }
}

/**
 * One request, failing like a refused one when no whole answer arrives in time. The body is read
 * whatever the status: the browser holds a shared-memory descriptor for an unread body.
 */
export async function serverRequest(url: string, init: RequestInit = {}): Promise<ServerAnswer> {
  const abort = new AbortController();
  const limit = ports.timers.setTimeout(() => abort.abort(new RequestTimeoutError(url)), requestTimeLimitMs);
  try {
    const res = await fetch(url, { ...init, signal: abort.signal });
    const text = await res.text();
    return { status: res.status, ok: res.ok, text };
  } finally {
    ports.timers.clearTimeout(limit);
  }
}

export function apiFetch(path: string, init: RequestInit = {}): Promise<ServerAnswer> {
  const headers = {
    'Content-Type': 'application/json',
    Authorization: `Bearer ${dispatchState.authToken}`,
    'X-Session-ID': dispatchState.sessionId,
    ...((init.headers as Record<string, string> | undefined) ?? {}),
  };
  return serverRequest(serverBaseUrl() + path, { ...init, headers });
}

export function postJson(path: string, body: unknown): Promise<ServerAnswer> {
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

/** The answer's body as JSON; throws as reading a body as JSON would. */
export function jsonOf(answer: ServerAnswer): unknown {
  return JSON.parse(answer.text);
}

export function readJsonObject(answer: ServerAnswer): Record<string, unknown> {
  const body = jsonOf(answer);
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}
