// The endpoint dialog's live test of a typed dispatch server address: its health answer, with a
// time limit, read as "this is a dispatch server" or not.

export type CheckStatus = 'idle' | 'checking' | 'valid' | 'invalid';

export interface CheckResult {
  status: 'valid' | 'invalid';
  message: string;
}

export const checkTimeLimitMs = 5000;
export const serverErrorText = 'Server returned an error. Check the URL.';
export const notDispatchServerText = "URL reached but this doesn't appear to be a Vellicor server.";
export const unreachableText = 'Could not reach the server. Check the URL and ensure the server is running.';
const acceptedServices = new Set(['Kestrin', 'vellicor']);

/** What is tested and applied: the text trimmed, with one trailing "/" removed. */
export function endpointCandidate(text: string): string {
  return text.trim().replace(/\/$/, '');
}

/**
 * Only an absolute web address names a server. Anything else (a missing scheme, for one) would
 * otherwise be fetched relative to the page's own origin and test the wrong server.
 */
function isWebAddress(candidate: string): boolean {
  try {
    const url = new URL(candidate);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

function connectedText(serverName: unknown): string {
  return 'Connected — ' + (typeof serverName === 'string' && serverName !== '' ? serverName : 'Kestrin');
}

export async function checkServer(candidate: string): Promise<CheckResult> {
  if (!isWebAddress(candidate)) return { status: 'invalid', message: unreachableText };
  const abort = new AbortController();
  const limit = setTimeout(() => abort.abort(), checkTimeLimitMs);
  try {
    const res = await fetch(candidate + '/api/health', { signal: abort.signal });
    if (!res.ok) {
      // An unread body holds a descriptor in the browser until the page ends.
      void res.body?.cancel();
      return { status: 'invalid', message: serverErrorText };
    }
    const health: unknown = await res.json();
    const h = (health && typeof health === 'object' ? health : {}) as Record<string, unknown>;
    const known = acceptedServices.has(h.service as string) || acceptedServices.has(h.serviceName as string);
    if (h.status === 'ok' && known) return { status: 'valid', message: connectedText(h.serverName) };
    return { status: 'invalid', message: notDispatchServerText };
  } catch (err) {
    console.warn(`[dispatch] Endpoint test of ${candidate} failed:`, err instanceof Error ? err.message : err);
    return { status: 'invalid', message: unreachableText };
  } finally {
    clearTimeout(limit);
  }
}
