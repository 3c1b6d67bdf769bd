// Sign-in, session restore and sign-out.
import { produce } from 'solid-js/store';
import { fetchTones } from './alerts';
import { serverBaseUrl } from './api';
import { fetchStatus } from './board';
import { readCookie, expireSessionCookies, sessionIssuer, writeSessionCookies } from './cookies';
import { joinFirstChannelIfNone, connectSocket, disconnectSocket, hasRealtimeSocket, restoreChannels, sendEvent, startStatusPoll } from './realtime';
import { saveSettings } from './settings';
import { channelStateCache, dispatcherServerId, dispatchState, playerInfoCache, setDispatchState } from './state';

interface AppliedSession {
  sessionId: string;
  authToken: string;
  callsign: string;
  /** Sign-in paths that always take the callsign into the settings. */
  alwaysStoreCallsign: boolean;
  nacId?: string;
}

function applySession(session: AppliedSession): void {
  const storeCallsign = session.alwaysStoreCallsign || session.callsign !== '';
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
  writeSessionCookies(session.callsign, session.sessionId, session.authToken, serverBaseUrl());
}

async function readJsonObject(res: Response): Promise<Record<string, unknown>> {
  const body: unknown = await res.json();
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

export async function fetchServerInfo(): Promise<'nac' | 'discord'> {
  try {
    const res = await fetch(serverBaseUrl() + '/api/health');
    const health = await readJsonObject(res);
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

export async function login(callsign: string, nacId: string): Promise<boolean> {
  try {
    const body: Record<string, string> = { nacId, callsign };
    if (dispatchState.isDesktopApp) body.tauriBaseURL = window.location.origin;
    const res = await fetch(serverBaseUrl() + '/radio/dispatch/auth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (res.status === 202) {
      const redirectUri = (await readJsonObject(res)).redirectUri;
      if (typeof redirectUri === 'string' && redirectUri !== '') {
        if (isNavigableRedirect(redirectUri)) window.location.replace(redirectUri);
        else console.warn('[dispatch] Refusing sign-in redirect to', redirectUri);
      }
      return false;
    }
    if (!res.ok) return false;
    const answer = await readJsonObject(res);
    if (answer.success !== true || typeof answer.sessionId !== 'string' || typeof answer.authToken !== 'string') return false;
    applySession({ sessionId: answer.sessionId, authToken: answer.authToken, callsign, nacId, alwaysStoreCallsign: true });
    connectSocket();
    return true;
  } catch (err) {
    console.warn('[dispatch] Sign-in failed:', err);
    return false;
  }
}

async function sessionIsValid(sessionId: string, token: string): Promise<boolean> {
  try {
    const res = await fetch(serverBaseUrl() + '/api/status', {
      headers: { Authorization: `Bearer ${token}`, 'X-Session-ID': sessionId },
    });
    return res.ok;
  } catch {
    return false;
  }
}

async function reauthenticate(token: string, callsign: string): Promise<string | undefined> {
  try {
    const res = await fetch(serverBaseUrl() + '/radio/dispatch/reauth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ callsign }),
    });
    if (!res.ok) return undefined;
    const answer = await readJsonObject(res);
    return answer.success === true && typeof answer.sessionId === 'string' && answer.sessionId !== '' ? answer.sessionId : undefined;
  } catch (err) {
    console.warn('[dispatch] Re-authentication failed:', err);
    return undefined;
  }
}

export async function restoreSession(): Promise<boolean> {
  const storedToken = readCookie('dispatch_auth_token');
  if (storedToken !== undefined && sessionIssuer() !== serverBaseUrl()) {
    // A link may name any server: a token is only ever sent back to the server that issued it.
    console.warn('[dispatch] Stored session belongs to another server; not restoring it');
    return false;
  }
  const sessionId = readCookie('dispatch_session') ?? dispatchState.sessionId;
  const token = storedToken ?? dispatchState.authToken;
  const callsign = readCookie('dispatch_callsign') ?? dispatchState.callsign ?? '';
  if (!sessionId || !token) return false;
  if (await sessionIsValid(sessionId, token)) {
    applySession({ sessionId, authToken: token, callsign, alwaysStoreCallsign: false });
    if (!dispatchState.connected) connectSocket();
    return true;
  }
  const renewed = await reauthenticate(token, callsign);
  if (renewed === undefined) return false;
  applySession({ sessionId: renewed, authToken: token, callsign, alwaysStoreCallsign: false });
  if (dispatchState.connected) announceSession(renewed);
  else connectSocket();
  return true;
}

export async function acceptOAuthSession(sessionId: string, token: string, callsign: string): Promise<boolean> {
  if (!(await sessionIsValid(sessionId, token))) return false;
  applySession({ sessionId, authToken: token, callsign: callsign || 'Dispatch', alwaysStoreCallsign: true });
  connectSocket();
  return true;
}

export function announceSession(sessionId: string): void {
  if (!hasRealtimeSocket()) return;
  sendEvent('setDispatchSession', sessionId);
  sendEvent('updateUserInfo', {
    name: dispatchState.callsign,
    callsign: dispatchState.callsign,
    nacId: dispatchState.nacId,
    serverId: dispatcherServerId,
  });
  void fetchTones();
  startStatusPoll(500);
  void fetchStatus().finally(() => {
    restoreChannels();
    joinFirstChannelIfNone();
  });
}

export function logout(): void {
  disconnectSocket();
  channelStateCache.clear();
  playerInfoCache.clear();
  expireSessionCookies();
  setDispatchState(
    produce((s) => {
      s.authenticated = false;
      s.sessionId = '';
      s.authToken = '';
      s.authModalOpen = true;
      s.settingsOpen = false;
      s.broadcastOpen = false;
      s.broadcastTargetFreq = '';
      s.zones = [];
      s.scannedChannels = [];
      s.transmissions = [];
      s.currentChannel = '';
      s.activeAlerts = {};
      s.userCount = 0;
      s.channelCount = 0;
      s.zoneCount = 0;
    }),
  );
}
