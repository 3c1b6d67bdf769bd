import { afterEach, describe, expect, test, vi } from 'vitest';
import { expiredCookieText, expireSessionCookies, readCookie, sessionCookieText, writeSessionCookies } from './cookies';

afterEach(() => expireSessionCookies());

describe('cookie forms', () => {
  test.each([
    ['dispatch_session', 'abc-123', 'dispatch_session=abc-123; Path=/; Max-Age=86400; SameSite=Strict'],
    ['dispatch_callsign', '2L 319', 'dispatch_callsign=2L%20319; Path=/; Max-Age=86400; SameSite=Strict'],
    ['dispatch_callsign', "Ünit-7_(a).!~*'", "dispatch_callsign=%C3%9Cnit-7_(a).!~*'; Path=/; Max-Age=86400; SameSite=Strict"],
    ['dispatch_auth_token', 'a;b=c', 'dispatch_auth_token=a%3Bb%3Dc; Path=/; Max-Age=86400; SameSite=Strict'],
  ])('%s holding %o is written %s', (name, value, text) => {
    expect(sessionCookieText(name, value)).toBe(text);
  });

  test('an expired cookie has an empty value and Max-Age=0', () => {
    expect(expiredCookieText('dispatch_session')).toBe('dispatch_session=; Path=/; Max-Age=0; SameSite=Strict');
  });
});

describe('readCookie', () => {
  test.each([
    ['dispatch_session=abc', 'dispatch_session', 'abc'],
    ['other=1; dispatch_session=abc', 'dispatch_session', 'abc'],
    ['xdispatch_session=nope; dispatch_session=yes', 'dispatch_session', 'yes'],
    ['dispatch_session=', 'dispatch_session', undefined],
    ['dispatch_session=; x=1', 'dispatch_session', undefined],
    ['dispatch_callsign=2L%20319', 'dispatch_callsign', '2L 319'],
    ['dispatch_callsign=100%', 'dispatch_callsign', '100%'],
    ['', 'dispatch_session', undefined],
  ])('in %o, %s reads %o', (text, name, value) => {
    expect(readCookie(name, text)).toBe(value);
  });

  test('session cookies written by the console read back unchanged', () => {
    writeSessionCookies('Ünit 7', 'sess-1', 'tok/+=', 'http://203.0.113.5:30120');
    expect([readCookie('dispatch_session'), readCookie('dispatch_auth_token'), readCookie('dispatch_callsign')]).toEqual([
      'sess-1',
      'tok/+=',
      'Ünit 7',
    ]);
    expect(readCookie('dispatch_session_server')).toBe('http://203.0.113.5:30120');
    expireSessionCookies();
    expect(readCookie('dispatch_session')).toBeUndefined();
  });

  test('a callsign that cannot be percent-encoded is not written; the other cookies are', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => writeSessionCookies('Unit \udfff', 'sess-2', 'tok', 'http://x')).not.toThrow();
    expect([readCookie('dispatch_session'), readCookie('dispatch_callsign')]).toEqual(['sess-2', undefined]);
    expect(warn).toHaveBeenCalledWith('[dispatch] Not writing cookie dispatch_callsign: its value cannot be percent-encoded');
    warn.mockRestore();
  });
});
