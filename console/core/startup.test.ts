import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { expireSessionCookies, writeSessionCookies } from './cookies';
import { disconnectSocket } from './lifecycle';
import { dispatchState, setDispatchState } from './state';
import { bindBrowserPtt, bindConsoleInput, bindDesktopDragStart, sessionValidationFailedText, startConsole, unauthorizedText } from './startup';
import { installFakePorts, type FakePorts } from './testing/fakePorts';
import { installFakeServer, type FakeAnswer } from './testing/testServer';
import { startPtt, stopPtt } from './actions/ptt';

// Push-to-talk itself is another module's; here only what reaches it counts.
vi.mock('./actions/ptt', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./actions/ptt')>()),
  startPtt: vi.fn(),
  stopPtt: vi.fn(),
}));

let fake: FakePorts;
let server: ReturnType<typeof installFakeServer>;
const unbinders: Array<() => void> = [];

/** Start-up binds listeners on the window; each test removes the ones it made. */
async function start(): Promise<string> {
  const add = vi.spyOn(window, 'addEventListener');
  const addOnDocument = vi.spyOn(document, 'addEventListener');
  try {
    return await startConsole();
  } finally {
    const added = [...add.mock.calls.map((c) => [window, c] as const), ...addOnDocument.mock.calls.map((c) => [document, c] as const)];
    unbinders.push(() => added.forEach(([target, [name, listener, options]]) => target.removeEventListener(name, listener, options)));
    add.mockRestore();
    addOnDocument.mockRestore();
  }
}

function atAddress(search: string): void {
  window.history.replaceState(null, '', '/index.html' + search);
}

function routes(): string[] {
  return server.requests.map((r) => r.route);
}

function key(type: 'keydown' | 'keyup', keyValue: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent(type, { key: keyValue, bubbles: true, cancelable: true, ...init });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

function mouse(type: 'mousedown' | 'mouseup', button: number): void {
  (document.activeElement ?? document.body).dispatchEvent(new MouseEvent(type, { button, bubbles: true }));
}

/** A host bridge whose "ptt-event" handler the test calls itself. */
function installHost(settings: Record<string, unknown>) {
  const handlers = new Map<string, (event: { payload: unknown }) => void>();
  const invoke = vi.fn(async (command: string) => (command === 'get_settings' ? settings : null));
  const listen = vi.fn(async (name: string, handler: (event: { payload: unknown }) => void) => {
    handlers.set(name, handler);
    return () => handlers.delete(name);
  });
  fake.host.bridge = { core: { invoke }, event: { listen } };
  setDispatchState('isDesktopApp', true);
  return { invoke, listen, handlers };
}

const configured = { endpoint: 'http://127.0.0.1:30120', ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: true };

beforeEach(() => {
  fake = installFakePorts();
  localStorage.clear();
  expireSessionCookies();
  vi.mocked(startPtt).mockClear();
  vi.mocked(stopPtt).mockClear();
  server = installFakeServer({
    'GET /api/health': { json: { status: 'ok', authMethod: 'nac' } },
    'GET /api/status': { json: {} },
    'GET /radio/dispatch/status': { json: {} },
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  atAddress('');
});

afterEach(() => {
  unbinders.splice(0).forEach((unbind) => unbind());
  disconnectSocket();
  (document.activeElement as HTMLElement | null)?.blur?.();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
  vi.useRealTimers();
  atAddress('');
});

describe('the start-up order', () => {
  test('host settings, then the server health, then the restore, and only then the push-to-talk input', async () => {
    const host = installHost(configured);
    writeSessionCookies('2L-319', 's1', 't1', configured.endpoint);
    let releaseRestore!: () => void;
    server.routes['GET /api/status'] = () => new Promise<{ json: unknown }>((resolve) => (releaseRestore = () => resolve({ json: {} })));
    const order: string[] = [];
    host.invoke.mockImplementation(async (command: string) => {
      order.push(command);
      return command === 'get_settings' ? configured : null;
    });
    server.fetchMock.mockImplementationOnce(async (input) => {
      order.push(new URL(String(input)).pathname);
      return new Response(JSON.stringify({ status: 'ok', authMethod: 'discord' }));
    });
    const started = start();
    await vi.waitFor(() => expect(routes()).toContain('GET /api/status'));
    order.push('restore');
    expect(host.listen).not.toHaveBeenCalled();
    releaseRestore();
    expect(await started).toBe('');
    expect(order).toEqual(['get_settings', '/api/health', 'restore']);
    expect(dispatchState.authMethod).toBe('discord');
    expect(dispatchState.authenticated).toBe(true);
    expect(host.listen).toHaveBeenCalledWith('ptt-event', expect.any(Function));
  });

  test('a key pressed before the session is known starts nothing', async () => {
    writeSessionCookies('2L-319', 's1', 't1', window.location.origin);
    let releaseRestore!: () => void;
    server.routes['GET /api/status'] = () => new Promise<{ json: unknown }>((resolve) => (releaseRestore = () => resolve({ json: {} })));
    const started = start();
    await vi.waitFor(() => expect(routes()).toContain('GET /api/status'));
    key('keydown', 't');
    key('keyup', 't');
    releaseRestore();
    await started;
    expect(startPtt).not.toHaveBeenCalled();
    key('keydown', 't');
    expect(startPtt).toHaveBeenCalledTimes(1);
  });

  test('the first launch opens the endpoint dialog and attempts no restore while it is open', async () => {
    installHost({ ...configured, endpoint: 'https://dispatch.example', has_configured_endpoint: false });
    writeSessionCookies('2L-319', 's1', 't1', 'https://dispatch.example');
    expect(await start()).toBe('');
    expect([dispatchState.endpointModalOpen, dispatchState.endpointModalIsFirstLaunch]).toEqual([true, true]);
    expect(dispatchState.desktopEndpoint).toBe('https://dispatch.example');
    expect(routes()).toEqual(['GET /api/health']);
    expect(dispatchState.authenticated).toBe(false);
  });
});

describe('a saved session the server does not answer for at start-up', () => {
  const restores = () => server.requests.filter((r) => r.route === 'POST /radio/dispatch/reauth').length;

  function serverDown() {
    vi.useFakeTimers();
    writeSessionCookies('2L-319', 's1', 't1', window.location.origin);
    delete server.routes['GET /api/status'];
  }

  test('is tried again 1 s, then every 2 s, until the server is back: signed in and linked without the dispatcher', async () => {
    serverDown();
    expect(await start()).toBe('');
    expect([restores(), dispatchState.authenticated]).toEqual([1, false]);
    await vi.advanceTimersByTimeAsync(999);
    expect(restores()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(restores()).toBe(2);
    await vi.advanceTimersByTimeAsync(4000);
    expect(restores()).toBe(4);
    server.routes['GET /api/status'] = { json: {} };
    await vi.advanceTimersByTimeAsync(2000);
    expect([restores(), dispatchState.authenticated, dispatchState.authModalOpen]).toEqual([4, true, false]);
    expect(fake.links).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect([restores(), fake.links.length]).toEqual([4, 1]);
  });

  test.each([
    ['refused by a server that answers', 1, { status: 401, json: { success: false } }],
    ['answered by a failing server', 4, { status: 503, text: '' }],
  ] as Array<[string, number, FakeAnswer]>)('%s: %i tries in 5 s', async (_, tries, reauth) => {
    serverDown();
    server.routes['POST /radio/dispatch/reauth'] = reauth;
    await start();
    await vi.advanceTimersByTimeAsync(5000);
    expect(restores()).toBe(tries);
    expect(dispatchState.authModalOpen).toBe(true);
  });

  test('a sign-in by the dispatcher ends the retries', async () => {
    serverDown();
    await start();
    setDispatchState('authenticated', true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(restores()).toBe(1);
  });
});

describe('a sign-in returned in the page address', () => {
  const cases: Array<{
    name: string;
    search: string;
    status?: FakeAnswer;
    error: string;
    requests: string[];
    bearer?: string;
    callsign?: string;
    cleaned: boolean;
  }> = [
    {
      name: 'a refused account shows the refusal and ignores the session',
      search: '?error=unauthorized&session=s9&token=t9&callsign=X',
      error: unauthorizedText,
      requests: ['GET /api/health'],
      cleaned: true,
    },
    {
      name: 'a session without a token restores from the cookies and leaves the address',
      search: '?session=s9',
      error: '',
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t1',
      callsign: 'COOKIE-1',
      cleaned: false,
    },
    {
      name: 'an empty token counts as none',
      search: '?session=s9&token=',
      error: '',
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t1',
      callsign: 'COOKIE-1',
      cleaned: false,
    },
    {
      name: 'the callsign is percent-decoded once more',
      search: '?session=s9&token=t9&callsign=2L%2520319%252F7',
      error: '',
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t9',
      callsign: '2L 319/7',
      cleaned: true,
    },
    {
      name: 'no callsign signs in as Dispatch',
      search: '?session=s9&token=t9',
      error: '',
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t9',
      callsign: 'Dispatch',
      cleaned: true,
    },
    {
      name: 'a callsign that cannot be decoded again is taken as it is',
      search: '?session=s9&token=t9&callsign=%25zz',
      error: '',
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t9',
      callsign: '%zz',
      cleaned: true,
    },
    {
      name: 'a session the server refuses shows the validation text',
      search: '?session=s9&token=t9&callsign=X',
      status: { status: 401 },
      error: sessionValidationFailedText,
      requests: ['GET /api/health', 'GET /api/status'],
      bearer: 'Bearer t9',
      cleaned: true,
    },
  ];
  test.each(cases)('$name', async (c) => {
    writeSessionCookies('COOKIE-1', 's1', 't1', window.location.origin);
    if (c.status) server.routes['GET /api/status'] = c.status;
    atAddress(c.search);
    expect(await start()).toBe(c.error);
    expect(routes()).toEqual(c.requests);
    if (c.bearer) expect(server.requests[1].headers.Authorization).toBe(c.bearer);
    if (c.callsign) expect(dispatchState.callsign).toBe(c.callsign);
    expect(window.location.pathname + window.location.search).toBe(c.cleaned ? '/index.html' : '/index.html' + c.search);
    // Whatever the address held, the input is bound afterwards.
    key('keydown', 't');
    expect(startPtt).toHaveBeenCalledTimes(1);
  });
});

describe('push-to-talk from the desktop host', () => {
  test('keydown starts, keyup stops, anything else is ignored; the page keys do nothing there', async () => {
    const host = installHost(configured);
    await start();
    const onPtt = host.handlers.get('ptt-event')!;
    for (const payload of [{ action: 'keydown', key: 'T' }, { action: 'press' }, null, 'keydown', { action: 'keyup', key: 'T' }]) onPtt({ payload });
    expect([vi.mocked(startPtt).mock.calls.length, vi.mocked(stopPtt).mock.calls.length]).toEqual([1, 1]);
    expect(vi.mocked(startPtt).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(stopPtt).mock.invocationCallOrder[0]);
    key('keydown', 't');
    mouse('mousedown', 0);
    expect(startPtt).toHaveBeenCalledTimes(1);
  });

  test('a bridge without events binds no host push-to-talk and start-up still finishes', async () => {
    installHost(configured);
    (fake.host.bridge as { event?: unknown }).event = undefined;
    expect(await start()).toBe('');
    expect(dispatchState.authenticated).toBe(false);
  });
});

describe('push-to-talk from the page in a browser', () => {
  let unbind: () => void;
  beforeEach(() => {
    unbind = bindBrowserPtt(window);
  });
  afterEach(() => unbind());

  const calls = () => [vi.mocked(startPtt).mock.calls.length, vi.mocked(stopPtt).mock.calls.length];

  test('a held key with auto-repeat keys once and releases once', () => {
    const first = key('keydown', 't');
    for (let i = 0; i < 20; i++) key('keydown', 't', { repeat: true });
    expect(calls()).toEqual([1, 0]);
    expect(first.defaultPrevented).toBe(true);
    key('keyup', 't');
    expect(calls()).toEqual([1, 1]);
    key('keydown', 'T', { shiftKey: true });
    expect(calls()).toEqual([2, 1]);
  });

  test.each([
    ['a text field', () => Object.assign(document.createElement('input'), { type: 'text' })],
    ['a search field', () => Object.assign(document.createElement('input'), { type: 'search' })],
    ['a text area', () => document.createElement('textarea')],
    [
      'editable content',
      () => {
        const box = document.createElement('div');
        box.setAttribute('contenteditable', 'true');
        box.tabIndex = 0;
        return box;
      },
    ],
  ])('typing the key into %s does not transmit', (_, make) => {
    const field = make();
    document.body.append(field);
    field.focus();
    expect(document.activeElement).toBe(field);
    const press = key('keydown', 't');
    key('keyup', 't');
    expect(vi.mocked(startPtt)).not.toHaveBeenCalled();
    expect(press.defaultPrevented).toBe(false);
  });

  test('a focused checkbox or button is not typing', () => {
    for (const type of ['checkbox', 'button']) {
      const control = Object.assign(document.createElement('input'), { type });
      document.body.append(control);
      control.focus();
      key('keydown', 't');
      key('keyup', 't');
    }
    expect(calls()).toEqual([2, 2]);
  });

  test('a release while typing still stops, so a transmission is never left keyed', () => {
    key('keydown', 't');
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    key('keyup', 't');
    expect(calls()).toEqual([1, 1]);
  });

  test('a key released in another window is a release once the page loses the focus', () => {
    key('keydown', 't');
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('blur'));
    expect(calls()).toEqual([1, 1]);
    key('keydown', 't');
    expect(calls()).toEqual([2, 1]);
  });

  test('other keys, or the key while the input is a mouse button, do nothing', () => {
    key('keydown', 'g');
    key('keyup', 'g');
    setDispatchState('settings', { pttType: 'mouse', pttMouseButton: 4 });
    key('keydown', 't');
    key('keyup', 't');
    expect(calls()).toEqual([0, 0]);
  });

  test.each([
    ['the space bar', ' ', ' '],
    ['a function key', 'F1', 'F1'],
    ['a lower-case setting', 'g', 'G'],
  ])('%s as the key', (_, setting, pressed) => {
    setDispatchState('settings', { pttKey: setting });
    key('keydown', pressed);
    key('keyup', pressed);
    expect(calls()).toEqual([1, 1]);
  });

  test.each([
    ['primary', 1, 0],
    ['middle', 2, 1],
    ['right', 3, 2],
    ['back', 4, 3],
    ['forward', 5, 4],
  ])('the %s mouse button is setting %i and browser button %i', (_, setting, button) => {
    setDispatchState('settings', { pttType: 'mouse', pttMouseButton: setting });
    mouse('mousedown', (button + 1) % 5);
    mouse('mouseup', (button + 1) % 5);
    expect(calls()).toEqual([0, 0]);
    mouse('mousedown', button);
    mouse('mouseup', button);
    expect(calls()).toEqual([1, 1]);
  });

  test('a mouse push-to-talk on the primary button works while typing', () => {
    setDispatchState('settings', { pttType: 'mouse', pttMouseButton: 1 });
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    mouse('mousedown', 0);
    mouse('mouseup', 0);
    expect(calls()).toEqual([1, 1]);
  });

  test('a changed key takes effect at the next press', () => {
    key('keydown', 't');
    key('keyup', 't');
    setDispatchState('settings', { pttKey: 'F2' });
    key('keydown', 't');
    key('keydown', 'F2');
    key('keyup', 'F2');
    expect(calls()).toEqual([2, 2]);
  });
});

describe('the status refresh on coming back to the window', () => {
  test.each([
    ['focus while signed in and connected', true, true, 'focus', 1],
    ['focus while not connected', true, false, 'focus', 0],
    ['focus while signed out', false, true, 'focus', 0],
    ['the document becoming visible', true, true, 'visible', 1],
    ['the document becoming hidden', true, true, 'hidden', 0],
  ])('%s', async (_, authenticated, connected, what, fetches) => {
    unbinders.push(bindConsoleInput(window));
    setDispatchState({ authenticated, connected });
    if (what === 'focus') window.dispatchEvent(new Event('focus'));
    else {
      vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(what as DocumentVisibilityState);
      document.dispatchEvent(new Event('visibilitychange'));
    }
    await vi.waitFor(() => expect(routes().filter((r) => r === 'GET /radio/dispatch/status')).toHaveLength(fetches));
  });
});

describe('the drag rule of the desktop host', () => {
  function dragStart(target: Element, withTransfer = true): Map<string, string> {
    const data = new Map<string, string>();
    const event = new Event('dragstart', { bubbles: true });
    if (withTransfer) Object.defineProperty(event, 'dataTransfer', { value: { setData: (type: string, text: string) => data.set(type, text) } });
    target.dispatchEvent(event);
    return data;
  }

  test.each([
    ['the data-id attribute first', { 'data-id': 'user-7', id: 'row-7' }, 'user-7'],
    ['else the id', { id: 'row-7' }, 'row-7'],
    ['else an empty text', {}, ''],
  ])('%s', (_, attributes, text) => {
    unbinders.push(bindDesktopDragStart(document));
    const row = document.createElement('div');
    for (const [name, value] of Object.entries(attributes)) row.setAttribute(name, value);
    // A handler of the page that stops the drag's bubbling does not keep the text from being set.
    row.addEventListener('dragstart', (e) => e.stopPropagation());
    document.body.append(row);
    expect(dragStart(row).get('text/plain')).toBe(text);
  });

  test('a drag without a data transfer is left alone', () => {
    unbinders.push(bindDesktopDragStart(document));
    const row = document.createElement('div');
    document.body.append(row);
    expect(() => dragStart(row, false)).not.toThrow();
  });
});
