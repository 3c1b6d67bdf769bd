// The session cookies: "name=value; Path=/; Max-Age=86400; SameSite=Strict".
// "dispatch_session_server" records which dispatch server issued the session, so
// its token is never offered to another server named by the page address.

export const sessionCookieNames = ['dispatch_session', 'dispatch_auth_token', 'dispatch_callsign', 'dispatch_session_server'] as const;
export const sessionCookieMaxAge = 86400;

function escapeForRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function readCookie(name: string, cookieText: string = document.cookie): string | undefined {
  const match = new RegExp(`(?:^| )${escapeForRegExp(name)}=([^;]+)`).exec(cookieText);
  if (!match) return undefined;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}

export function sessionCookieText(name: string, value: string): string {
  return `${name}=${encodeURIComponent(value)}; Path=/; Max-Age=${sessionCookieMaxAge}; SameSite=Strict`;
}

export function expiredCookieText(name: string): string {
  return `${name}=; Path=/; Max-Age=0; SameSite=Strict`;
}

/** False for a text with a lone surrogate, which has no UTF-8 form to percent-encode. */
export function canPercentEncode(text: string): boolean {
  try {
    encodeURIComponent(text);
    return true;
  } catch {
    return false;
  }
}

export function writeCookie(name: string, value: string): void {
  if (!canPercentEncode(value)) {
    console.warn(`[dispatch] Not writing cookie ${name}: its value cannot be percent-encoded`);
    return;
  }
  document.cookie = sessionCookieText(name, value);
}

export function writeSessionCookies(callsign: string, sessionId: string, token: string, server: string): void {
  writeCookie('dispatch_session', sessionId);
  writeCookie('dispatch_auth_token', token);
  writeCookie('dispatch_callsign', callsign);
  writeCookie('dispatch_session_server', server);
}

/** The server a stored session belongs to; sessions from before the record came from the page's own origin. */
export function sessionIssuer(cookieText: string = document.cookie): string {
  return readCookie('dispatch_session_server', cookieText) ?? window.location.origin;
}

export function expireSessionCookies(): void {
  for (const name of sessionCookieNames) document.cookie = expiredCookieText(name);
}
