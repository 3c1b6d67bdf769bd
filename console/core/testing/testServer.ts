// A fake fetch for the core's unit tests: answers by "METHOD /path" and records every request.
import { vi } from 'vitest';

export type FakeReply = { status?: number; json?: unknown; text?: string };
export type FakeAnswer = FakeReply | ((init: RequestInit | undefined) => FakeReply | Promise<FakeReply>);

export interface RecordedRequest {
  route: string;
  headers: Record<string, string>;
  body: unknown;
}

export function installFakeServer(routes: Record<string, FakeAnswer>) {
  const requests: RecordedRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const route = `${init?.method ?? 'GET'} ${url.pathname}`;
    requests.push({
      route,
      headers: (init?.headers as Record<string, string>) ?? {},
      body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined,
    });
    const planned = routes[route];
    if (planned === undefined) throw new TypeError(`Failed to fetch ${route}`);
    const answer = typeof planned === 'function' ? await planned(init) : planned;
    const text = answer.text ?? (answer.json === undefined ? '' : JSON.stringify(answer.json));
    return new Response(text, { status: answer.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, fetchMock, routes };
}
