import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setDispatchState } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { installFakeServer, type FakeAnswer } from '../testing/testServer';
import { alertUser, disconnectUser, moveUserToChannel, setPlayerCallsign } from './users';

let fake: FakePorts;
let server: ReturnType<typeof installFakeServer>;

beforeEach(() => {
  fake = installFakePorts();
  server = installFakeServer({});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  setDispatchState({ authenticated: true, sessionId: 'session-1', authToken: 'token-1' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Request = { name: string; act: () => Promise<boolean>; route: string; body: unknown; toast: [string, string] | null };

// The id text 12 goes out as the number 12, except to the callsign request, which takes it as text.
const requests: Request[] = [
  {
    name: 'an alert to a player',
    act: () => alertUser('12', 'Return to station', '154.755'),
    route: 'POST /dispatch/user/alert',
    body: { userId: 12, message: 'Return to station', frequency: '154.755' },
    toast: ['Alert sent', 'success'],
  },
  {
    name: "a player's callsign",
    act: () => setPlayerCallsign('12', '1A-22'),
    route: 'POST /dispatch/user/set-player-callsign',
    body: { userId: '12', callsign: '1A-22' },
    toast: ['Callsign set to 1A-22', 'success'],
  },
  {
    name: "a player's callsign reset",
    act: () => setPlayerCallsign('12', ''),
    route: 'POST /dispatch/user/set-player-callsign',
    body: { userId: '12', callsign: '' },
    toast: ['Callsign reset', 'success'],
  },
  {
    name: 'a disconnect',
    act: () => disconnectUser('12'),
    route: 'POST /dispatch/user/disconnect',
    body: { userId: 12 },
    toast: ['User disconnected', 'warning'],
  },
  {
    name: 'a move to another channel',
    act: () => moveUserToChannel('12', '155.1', '154.755'),
    route: 'POST /radio/dispatch/switchChannel',
    body: { serverId: 12, frequency: '155.1', oldFrequency: '154.755' },
    toast: null,
  },
];

describe.each(requests)('$name', ({ act, route, body, toast }) => {
  test.each([
    ['accepted', { json: { success: true } }, true],
    ['refused with HTTP 409', { status: 409, json: { error: 'busy' } }, false],
    ['refused as not signed in', { status: 401 }, false],
    ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), false],
  ] as Array<[string, FakeAnswer, boolean]>)('%s', async (_name, answer, accepted) => {
    server.routes[route] = answer;
    await expect(act()).resolves.toBe(accepted);
    expect(server.requests.map((r) => [r.route, r.body, r.headers.Authorization, r.headers['X-Session-ID']])).toEqual([
      [route, body, 'Bearer token-1', 'session-1'],
    ]);
    expect(fake.toasts.map((t) => [t.title, t.type])).toEqual(accepted && toast ? [toast] : []);
  });
});

test('an id text is read by its leading digits for the numeric requests', async () => {
  server.routes['POST /dispatch/user/disconnect'] = { json: { success: true } };
  await disconnectUser('31abc');
  expect(server.requests[0].body).toEqual({ userId: 31 });
});
