// The session's side of sign-in: the server's sign-in method, the sign-in and re-authentication
// requests, applying a session to the store and cookies, and what sign-out clears. Opening and
// closing the realtime link around them is the lifecycle's.
import { produce } from 'solid-js/store';
import { canPercentEncode, readCookie, sessionIssuer, writeSessionCookies } from '../cookies';
import type { DispatchState } from '../records';
import { saveSettings } from '../savedSettings';
import { core, dispatchState, setDispatchState, type CoreValues } from '../state';
import { readJsonObject, serverBaseUrl, serverRequest } from '../wire/http';

export interface AppliedSession {
  sessionId: string;
  authToken: string;
  callsign: string;
  /** Sign-in paths that always take the callsign into the settings. */
  alwaysStoreCallsign: boolean;
  nacId?: string;
  /** The server that issued the session. */
  issuer: string;
}

export function applySession(session: AppliedSession): void {
  const storeCallsign = session.alwaysStoreCallsign || session.callsign !== '';
  core.sessionIssuer = session.issuer;
  setDispatchState(
    produce((s) => {
      s.authenticated = true;
      s.sessionId = session.sessionId;
      s.authToken = session.authToken;
      s.callsign = session.callsign;
      s.authModalOpen = false;
      if (session.nacId !== undefined) s.nacId = session.nacId;
      if (storeCallsign) s.settings.callsign = session.callsign;
    }),
  );
  if (storeCallsign) saveSettings();
  writeSessionCookies(session.callsign, session.sessionId, session.authToken, session.issuer);
}

export async function fetchServerInfo(): Promise<'nac' | 'discord'> {
  try {
    const res = await serverRequest(serverBaseUrl() + '/api/health');
    const health = readJsonObject(res);
    const method = health.authMethod === 'discord' ? 'discord' : 'nac';
    setDispatchState('authMethod', method);
    const version = health.version;
    if ((typeof version === 'string' && version !== '') || typeof version === 'number') {
      setDispatchState('serverVersion', String(version).replace(/^[vV]/, ''));
    }
    return method;
  } catch (err) {
    console.warn('[dispatch] Health check failed:', err);
    return 'nac';
  }
}

/** Only web addresses may take the page away; anything else (javascript:, data:) is refused. */
export function isNavigableRedirect(uri: string): boolean {
  try {
    const url = new URL(uri, window.location.href);
    return url.protocol === 'https:' || url.protocol === 'http:';
  } catch {
    return false;
  }
}

/** The sign-in request: the session it gives, or none. A 202 leaves for the sign-in provider. */
export async function requestSignIn(callsign: string, nacId: string): Promise<AppliedSession | undefined> {
  if (!canPercentEncode(callsign)) {
    console.warn('[dispatch] Refusing to sign in: the callsign holds a character that cannot be stored');
    return undefined;
  }
  const issuer = serverBaseUrl();
  try {
    const body: Record<string, string> = { nacId, callsign };
    if (dispatchState.isDesktopApp) body.tauriBaseURL = window.location.origin;
    const res = await serverRequest(issuer + '/radio/dispatch/auth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (res.status === 202) {
      const redirectUri = readJsonObject(res).redirectUri;
      if (typeof redirectUri === 'string' && redirectUri !== '') {
        if (isNavigableRedirect(redirectUri)) window.location.replace(redirectUri);
        else console.warn('[dispatch] Refusing sign-in redirect to', redirectUri);
      }
      return undefined;
    }
    if (!res.ok) return undefined;
    const answer = readJsonObject(res);
    if (answer.success !== true || typeof answer.sessionId !== 'string' || typeof answer.authToken !== 'string') return undefined;
    return { sessionId: answer.sessionId, authToken: answer.authToken, callsign, nacId, alwaysStoreCallsign: true, issuer };
  } catch (err) {
    console.warn('[dispatch] Sign-in failed:', err);
    return undefined;
  }
}

/** Whether the server still knows the session. */
export async function validateSession(sessionId: string, token: string): Promise<boolean> {
  try {
    const res = await serverRequest(serverBaseUrl() + '/api/status', {
      headers: { Authorization: `Bearer ${token}`, 'X-Session-ID': sessionId },
    });
    return res.ok;
  } catch {
    return false;
  }
}

/** Why a saved session did not come back: refused by the server, or no answer from it. */
export type RestoreFailure = NonNullable<CoreValues['lastRestoreFailure']>;

/** A new session id for the token, or why there is none. */
export async function reauthenticate(token: string, callsign: string): Promise<{ sessionId: string } | { failure: RestoreFailure }> {
  try {
    const res = await serverRequest(serverBaseUrl() + '/radio/dispatch/reauth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ callsign }),
    });
    // A server error is a server that is not up (yet), as no answer is.
    if (res.status >= 500) return { failure: 'unreachable' };
    if (!res.ok) return { failure: 'refused' };
    const answer = readJsonObject(res);
    return answer.success === true && typeof answer.sessionId === 'string' && answer.sessionId !== '' ? { sessionId: answer.sessionId } : { failure: 'refused' };
  } catch (err) {
    console.warn('[dispatch] Re-authentication failed:', err);
    return { failure: 'unreachable' };
  }
}

/** The saved session (cookies, else the store), as long as it belongs to the server now asked. */
export function savedSession(): AppliedSession | undefined {
  const server = serverBaseUrl();
  const storedToken = readCookie('dispatch_auth_token');
  if (storedToken !== undefined && sessionIssuer() !== server) {
    // A link may name any server: a token is only ever sent back to the server that issued it.
    console.warn('[dispatch] Stored session belongs to another server; not restoring it');
    return undefined;
  }
  // The same holds for the session the store still has (one applied before the record: the page's origin).
  const ownToken = (core.sessionIssuer || window.location.origin) === server ? dispatchState.authToken : '';
  const sessionId = readCookie('dispatch_session') ?? dispatchState.sessionId;
  const token = storedToken ?? ownToken;
  const callsign = readCookie('dispatch_callsign') ?? dispatchState.callsign ?? '';
  if (!sessionId || !token) return undefined;
  return { sessionId, authToken: token, callsign, alwaysStoreCallsign: false, issuer: server };
}

/** The session fields sign-out clears, inside the one store change that also empties the board. */
export function clearSessionFields(s: DispatchState): void {
  s.authenticated = false;
  s.sessionId = '';
  s.authToken = '';
  s.authModalOpen = true;
  s.settingsOpen = false;
  s.broadcastOpen = false;
  s.broadcastTargetFreq = '';
}
