// The three session cookies: "name=value; Path=/; Max-Age=86400; SameSite=Strict".

export const sessionCookieNames = ['dispatch_session', 'dispatch_auth_token', 'dispatch_callsign'] as const;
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

export function writeCookie(name: string, value: string): void {
  document.cookie = sessionCookieText(name, value);
}

export function writeSessionCookies(callsign: string, sessionId: string, token: string): void {
  writeCookie('dispatch_session', sessionId);
  writeCookie('dispatch_auth_token', token);
  writeCookie('dispatch_callsign', callsign);
}

export function expireSessionCookies(): void {
  for (const name of sessionCookieNames) document.cookie = expiredCookieText(name);
}
