import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { checkServer, endpointCandidate, notDispatchServerText, serverErrorText, unreachableText } from './serverCheck';

type Reply = { status?: number; body?: unknown; raw?: string } | 'refused';

function answerWith(reply: Reply) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => {
    if (reply === 'refused') throw new TypeError('Failed to fetch');
    return new Response(reply.raw ?? JSON.stringify(reply.body), { status: reply.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the candidate address', () => {
  test.each([
    ['  http://10.0.0.9:30120  ', 'http://10.0.0.9:30120'],
    ['http://10.0.0.9:30120/', 'http://10.0.0.9:30120'],
    ['http://10.0.0.9:30120//', 'http://10.0.0.9:30120/'],
    [' https://fivem.example/dispatch/ ', 'https://fivem.example/dispatch'],
    ['   ', ''],
  ])('%j -> %j', (typed, candidate) => {
    expect(endpointCandidate(typed)).toBe(candidate);
  });
});

describe('reading the health answer', () => {
  test.each<[string, Reply, string, string]>([
    ['a dispatch server with its name', { body: { status: 'ok', service: 'Kestrin', serverName: 'Los Santos RP' } }, 'valid', 'Connected — Los Santos RP'],
    ['only the service name, no server name', { body: { status: 'ok', serviceName: 'vellicor' } }, 'valid', 'Connected — Kestrin'],
    ['an empty server name', { body: { status: 'ok', service: 'vellicor', serverName: '' } }, 'valid', 'Connected — Kestrin'],
    ['the right service with another status', { body: { status: 'degraded', service: 'Kestrin' } }, 'invalid', notDispatchServerText],
    ['another service', { body: { status: 'ok', service: 'nginx', serviceName: 'Vellicor' } }, 'invalid', notDispatchServerText],
    ['a JSON answer that is no object', { body: ['ok'] }, 'invalid', notDispatchServerText],
    ['an error status', { status: 502, body: { status: 'ok', service: 'Kestrin' } }, 'invalid', serverErrorText],
    ['not JSON', { raw: '<html>welcome</html>' }, 'invalid', unreachableText],
    ['a refused connection', 'refused', 'invalid', unreachableText],
  ])('%s', async (_, reply, status, message) => {
    const fetchMock = answerWith(reply);
    expect(await checkServer('http://10.0.0.9:30120/radio')).toEqual({ status, message });
    expect(fetchMock).toHaveBeenCalledWith('http://10.0.0.9:30120/radio/api/health', { signal: expect.any(AbortSignal) });
    // The test sends no headers of its own.
    expect(Object.keys(fetchMock.mock.calls[0][1] ?? {})).toEqual(['signal']);
  });

  test.each([
    ['a missing scheme', '10.0.0.9:30120'],
    ['a host name read as a scheme', 'localhost:30120'],
    ['a scheme other than the web', 'file:///etc'],
    ['blanks inside the host', 'http://my server:30120'],
  ])('%s is not fetched at all', async (_, candidate) => {
    const fetchMock = answerWith({ body: { status: 'ok', service: 'Kestrin' } });
    expect(await checkServer(candidate)).toEqual({ status: 'invalid', message: unreachableText });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('an answer slower than 5 s is given up at 5 s', async () => {
    vi.useFakeTimers();
    let aborted = false;
    vi.stubGlobal(
      'fetch',
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) =>
          init.signal!.addEventListener('abort', () => {
            aborted = true;
            reject(new DOMException('The operation was aborted.', 'AbortError'));
          }),
        ),
    );
    let result: unknown;
    void checkServer('http://10.0.0.9:30120').then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(4999);
    expect([aborted, result]).toEqual([false, undefined]);
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toEqual({ status: 'invalid', message: unreachableText });
  });

  test('the limit also covers a body that stops arriving', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const body = new ReadableStream({
        start(controller) {
          controller.enqueue(new TextEncoder().encode('{"status":'));
          init.signal!.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
        },
      });
      return new Response(body, { status: 200 });
    });
    let result: unknown;
    void checkServer('http://10.0.0.9:30120').then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(5000);
    expect(result).toEqual({ status: 'invalid', message: unreachableText });
  });
});
