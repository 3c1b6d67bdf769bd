import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { connectSocket, disconnectSocket } from '../lifecycle';
import { dispatchState, setDispatchState } from '../state';
import { installFakePorts, silenceConsole } from '../testing/fakePorts';
import { requestTimeLimitMs, RequestTimeoutError, serverAssetUrl, serverRequest } from './http';

beforeEach(() => {
  installFakePorts();
});

test.each([
  ['under the desktop endpoint', true, 'http://10.0.0.9:30120', 'client/radios', 'http://10.0.0.9:30120/client/radios'],
  ['one trailing slash of the endpoint is dropped', true, 'http://10.0.0.9:30120/', 'radio/imbe_vocoder.wasm', 'http://10.0.0.9:30120/radio/imbe_vocoder.wasm'],
  ['only one', true, 'http://10.0.0.9:30120//', 'client/radios', 'http://10.0.0.9:30120//client/radios'],
  ['a path in the endpoint stays', true, 'https://fivem.example/dispatch', 'client/radios/default/sounds', 'https://fivem.example/dispatch/client/radios/default/sounds'],
  ['no endpoint yet: the page origin', true, '', 'client/radios', '/client/radios'],
  ['in a browser: the page origin', false, 'http://10.0.0.9:30120', 'client/radios', '/client/radios'],
])('server asset URL %s', (_, isDesktopApp, desktopEndpoint, path, url) => {
  setDispatchState({ isDesktopApp, desktopEndpoint });
  expect(serverAssetUrl(path)).toBe(url);
});

describe('a server that accepts requests but never answers them', () => {
  /** A fetch that never settles by itself; it fails only when its signal aborts, as the browser's does. */
  function hangingFetch(stage: 'headers' | 'body') {
    return vi.fn((_input: RequestInfo | URL, init?: RequestInit) => {
      const aborted = new Promise<never>((_, reject) => {
        init?.signal?.addEventListener('abort', () => reject(init.signal?.reason));
      });
      if (stage === 'headers') return aborted;
      const body = new ReadableStream({ pull: () => aborted.catch(() => {}) });
      return Promise.resolve({ status: 200, ok: true, text: () => Promise.race([aborted, new Response(body).text()]) } as unknown as Response);
    });
  }

  beforeEach(() => {
    vi.useFakeTimers();
    silenceConsole();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    disconnectSocket();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test.each([
    ['the headers', 'headers'],
    ['the body', 'body'],
  ] as const)('a request fails after the time limit when %s never arrive', async (_, stage) => {
    vi.stubGlobal('fetch', hangingFetch(stage));
    const outcome = serverRequest('http://10.0.0.9:30120/api/status').then(
      () => 'answered',
      (err: unknown) => (err instanceof RequestTimeoutError ? 'timed out' : String(err)),
    );
    await vi.advanceTimersByTimeAsync(requestTimeLimitMs - 1);
    expect(await Promise.race([outcome, Promise.resolve('pending')])).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('timed out');
  });

  test('the reconnection series goes on, so the page reloads instead of staying disconnected', async () => {
    const fake = installFakePorts();
    setDispatchState({ authenticated: true, sessionId: 's1', authToken: 't1', callsign: '2L-319' });
    vi.stubGlobal('fetch', hangingFetch('headers'));
    connectSocket();
    fake.link().accept();
    fake.link().drop();
    // The restore's session check and its re-authentication each run into the limit.
    await vi.advanceTimersByTimeAsync(1000 + 2 * requestTimeLimitMs);
    expect(dispatchState.connected).toBe(false);
    expect(fake.page.reloads).toBe(1);
  });
});
