import { beforeEach, describe, expect, test, vi } from 'vitest';
import { expireSessionCookies, readCookie, writeSessionCookies } from '../cookies';
import { acceptOAuthSession, login, logout, restoreSession } from '../lifecycle';
import { dispatchState, setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { installFakeServer } from '../testing/testServer';
import { fetchServerInfo, isNavigableRedirect } from './session';

let server: ReturnType<typeof installFakeServer>;
let fake: FakePorts;

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  expireSessionCookies();
  server = installFakeServer({});
});

describe('fetchServerInfo', () => {
  test.each([
    [{ authMethod: 'discord', version: 'v2.1' }, 'discord', '2.1'],
    [{ authMethod: 'Discord', version: 'V3' }, 'nac', '3'],
    [{ authMethod: 'nac', version: 7 }, 'nac', '7'],
    [{ version: '' }, 'nac', 'kept'],
  ])('%o gives %s with version %s', async (health, method, version) => {
    setDispatchState('serverVersion', 'kept');
    server.routes['GET /api/health'] = { status: 503, json: health };
    expect(await fetchServerInfo()).toBe(method);
    expect([dispatchState.authMethod, dispatchState.serverVersion]).toEqual([method, version]);
    expect(server.requests[0].headers).toEqual({});
  });

  test('an unreadable answer leaves the store and falls back to NAC', async () => {
    setDispatchState({ authMethod: 'discord', serverVersion: '1' });
    server.routes['GET /api/health'] = { text: 'maintenance' };
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await fetchServerInfo()).toBe('nac');
    expect([dispatchState.authMethod, dispatchState.serverVersion]).toEqual(['discord', '1']);
  });
});

describe('login', () => {
  test('a good NAC applies the session, cookies and settings, and opens the link', async () => {
    server.routes['POST /radio/dispatch/auth'] = { json: { success: true, sessionId: 's1', authToken: 't1' } };
    expect(await login('2L-319', ' 141 ')).toBe(true);
    expect(server.requests[0]).toMatchObject({ headers: { 'Content-Type': 'application/json' }, body: { nacId: ' 141 ', callsign: '2L-319' } });
    expect(dispatchState).toMatchObject({ authenticated: true, sessionId: 's1', authToken: 't1', callsign: '2L-319', nacId: ' 141 ', authModalOpen: false });
    expect(JSON.parse(localStorage.getItem('dispatch_settings')!).callsign).toBe('2L-319');
    expect([readCookie('dispatch_session'), readCookie('dispatch_auth_token'), readCookie('dispatch_callsign')]).toEqual(['s1', 't1', '2L-319']);
    expect(fake.links).toHaveLength(1);
  });

  test.each([
    ['a refused NAC', { status: 401, json: { success: false } }],
    ['success false', { json: { success: false } }],
    ['a success without a session', { json: { success: true } }],
    ['a body that is not JSON', { text: 'oops' }],
  ])('%s gives false and changes nothing', async (_, answer) => {
    server.routes['POST /radio/dispatch/auth'] = answer;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await login('A', '1')).toBe(false);
    expect(dispatchState.authenticated).toBe(false);
    expect(readCookie('dispatch_session')).toBeUndefined();
  });

  test('a callsign that cannot be percent-encoded is refused before anything is sent', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(login('Unit \ud83d', '141')).resolves.toBe(false);
    expect(server.requests).toEqual([]);
    expect(warn).toHaveBeenCalledWith('[dispatch] Refusing to sign in: the callsign holds a character that cannot be stored');
  });

  test.each([
    ['https://auth.example/discord?x=1', true],
    ['/relative/path', true],
    ['javascript:alert(1)', false],
    ['data:text/html,hi', false],
  ])('a redirect to %s is followed: %o', (uri, allowed) => {
    expect(isNavigableRedirect(uri)).toBe(allowed);
  });
});

describe('restoreSession', () => {
  test('without a session id or token nothing is sent', async () => {
    setDispatchState('sessionId', 'only-session');
    expect(await restoreSession()).toBe(false);
    expect(server.requests).toEqual([]);
  });

  test('cookies win over the store; a valid session is applied', async () => {
    writeSessionCookies('Cookie Unit', 'cs', 'ct', window.location.origin);
    setDispatchState({ sessionId: 'ss', authToken: 'st', callsign: 'Store Unit' });
    server.routes['GET /api/status'] = { json: { ok: true } };
    expect(await restoreSession()).toBe(true);
    expect(server.requests[0].headers).toEqual({ Authorization: 'Bearer ct', 'X-Session-ID': 'cs' });
    expect(dispatchState).toMatchObject({ authenticated: true, sessionId: 'cs', authToken: 'ct', callsign: 'Cookie Unit' });
    expect(fake.links).toHaveLength(1);
  });

  test('a lapsed session is re-authenticated with the same token and a new id', async () => {
    setDispatchState({ sessionId: 'old', authToken: 'tok', callsign: '' });
    setDispatchState('settings', 'callsign', 'Kept');
    server.routes['GET /api/status'] = { status: 401 };
    server.routes['POST /radio/dispatch/reauth'] = { json: { success: true, sessionId: 'new' } };
    expect(await restoreSession()).toBe(true);
    expect(server.requests[1]).toMatchObject({ headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' }, body: { callsign: '' } });
    expect(server.requests[1].headers).not.toHaveProperty('X-Session-ID');
    expect([dispatchState.sessionId, dispatchState.authToken, readCookie('dispatch_session')]).toEqual(['new', 'tok', 'new']);
    expect(dispatchState.settings.callsign).toBe('Kept');
    expect(localStorage.getItem('dispatch_settings')).toBeNull();
  });

  test.each([
    ['refused', { status: 401, json: { success: false } }],
    ['success false', { json: { success: false } }],
    ['not JSON', { text: '<html>' }],
  ])('both steps failing (%s) leaves the store untouched', async (_, reauth) => {
    setDispatchState({ sessionId: 'old', authToken: 'tok' });
    server.routes['POST /radio/dispatch/reauth'] = reauth;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const before = JSON.stringify(dispatchState);
    expect(await restoreSession()).toBe(false);
    expect(JSON.stringify(dispatchState)).toBe(before);
  });
});

describe('restoreSession offers a stored token only to the server that issued it', () => {
  const other = 'http://198.51.100.7:30120';
  test.each([
    ['issued here, asked here', () => window.location.origin, '', true],
    ['issued by another server, a link names it', () => other, other, true],
    ['issued here, a link names another server', () => window.location.origin, other, false],
    ['issued by another server, asked here', () => other, '', false],
  ])('%s', async (_, issuer, serverParam, sent) => {
    writeSessionCookies('Unit', 'cs', 'ct', issuer());
    window.history.replaceState(null, '', serverParam ? `/?server=${encodeURIComponent(serverParam)}` : '/');
    server.routes['GET /api/status'] = { json: {} };
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      expect(await restoreSession()).toBe(sent);
      expect(server.requests.length).toBe(sent ? 1 : 0);
    } finally {
      window.history.replaceState(null, '', '/');
    }
  });

  test('cookies from before the issuer was recorded belong to the page origin', async () => {
    for (const [name, value] of [['dispatch_session', 'cs'], ['dispatch_auth_token', 'ct']]) document.cookie = `${name}=${value}; Path=/`;
    window.history.replaceState(null, '', '/?server=http%3A%2F%2F198.51.100.7%3A30120');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      expect(await restoreSession()).toBe(false);
      expect(server.requests).toEqual([]);
    } finally {
      window.history.replaceState(null, '', '/');
    }
  });
});

describe('acceptOAuthSession and logout', () => {
  test('an accepted sign-in without a callsign is named Dispatch', async () => {
    server.routes['GET /api/status'] = { json: {} };
    expect(await acceptOAuthSession('s', 't', '')).toBe(true);
    expect([dispatchState.callsign, dispatchState.settings.callsign]).toEqual(['Dispatch', 'Dispatch']);
    server.routes['GET /api/status'] = { status: 401 };
    expect(await acceptOAuthSession('s2', 't2', 'X')).toBe(false);
    expect(dispatchState.sessionId).toBe('s');
  });

  test('logout empties the board and cookies but keeps the callsign for the dialog', async () => {
    server.routes['GET /api/status'] = { json: {} };
    await acceptOAuthSession('s', 't', 'A');
    writeSessionCookies('A', 's', 't', window.location.origin);
    setDispatchState({ authenticated: true, sessionId: 's', authToken: 't', callsign: 'A', zoneCount: 2, currentChannel: '154.755', hasConnected: true });
    logout();
    expect(dispatchState).toMatchObject({ authenticated: false, sessionId: '', authToken: '', authModalOpen: true, callsign: 'A', zoneCount: 0, currentChannel: '', hasConnected: true });
    expect(readCookie('dispatch_session')).toBeUndefined();
    expect(fake.links[0].closed).toBe(true);
  });
});
