import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { applyEndpoint } from '../../core/lifecycle';
import { dispatchState, resetDispatchCore, setDispatchState } from '../../core/state';
import { mount } from '../kit/testing';
import { checkDelayMs, EndpointModal } from './EndpointModal';
import { unreachableText } from './serverCheck';

vi.mock('../../core/lifecycle', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/lifecycle')>()),
  applyEndpoint: vi.fn(),
}));

/** Health answers the test gives by hand, one per request, in any order. */
interface PendingAnswer {
  url: string;
  answer(health: Record<string, unknown>): void;
}
let pending: PendingAnswer[];

const dispatchServer = { status: 'ok', service: 'Kestrin', serverName: 'Los Santos RP' };

function open(firstLaunch: boolean, endpoint = 'https://dispatch.example') {
  setDispatchState({ endpointModalOpen: true, endpointModalIsFirstLaunch: firstLaunch, desktopEndpoint: endpoint, isDesktopApp: true });
  return mount(() => <EndpointModal />);
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]')!;
const field = () => dialog().querySelector<HTMLInputElement>('input[name="endpoint"]')!;
const statusLine = () => dialog().querySelector<HTMLElement>('[role="status"]')!;
const button = (name: string) => [...dialog().querySelectorAll('button')].find((b) => b.textContent?.trim() === name);

function type(text: string): void {
  field().value = text;
  field().dispatchEvent(new InputEvent('input', { bubbles: true }));
}

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
  resetDispatchCore();
  vi.mocked(applyEndpoint).mockReset();
  pending = [];
  vi.stubGlobal(
    'fetch',
    (url: string) => new Promise<Response>((resolve) => pending.push({ url, answer: (health) => resolve(new Response(JSON.stringify(health))) })),
  );
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the two forms', () => {
  test.each([
    [true, 'Configure Dispatch Server', "Enter the URL of your FiveM server's dispatch endpoint to get started.", false],
    [false, 'Change Endpoint', 'Update the dispatch server URL. A live connection test will run automatically.', true],
  ])('first launch %s', async (firstLaunch, title, description, hasCancel) => {
    open(firstLaunch);
    await settle(50);
    expect(document.getElementById(dialog().getAttribute('aria-labelledby')!)?.textContent).toBe(title);
    expect(document.getElementById(dialog().getAttribute('aria-describedby')!)?.textContent).toBe(description);
    expect(field().value).toBe('https://dispatch.example');
    expect(field().placeholder).toBe('http://your-server-ip:30120');
    expect(dialog().textContent).toContain('Server URL');
    // Opening tests nothing: the status line is hidden and applying needs a passed test.
    expect(statusLine().hidden).toBe(true);
    expect(pending).toEqual([]);
    expect(button('Apply & Continue')!.disabled).toBe(true);
    expect(button('Cancel') !== undefined).toBe(hasCancel);
  });

  test('Escape and a press outside leave either form open; Cancel closes the change form', async () => {
    open(false);
    await settle(50);
    field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    await settle(50);
    expect(dispatchState.endpointModalOpen).toBe(true);
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    button('Cancel')!.click();
    expect(dispatchState.endpointModalOpen).toBe(false);
  });
});

describe('the live test', () => {
  test('waits for a pause in typing and tests only the final address', async () => {
    open(true, '');
    await settle();
    type('http://10.0.0.9');
    await settle(checkDelayMs - 1);
    type('http://10.0.0.9:30120/');
    expect(statusLine().textContent).toBe('Checking connection…');
    await settle(checkDelayMs - 1);
    expect(pending).toEqual([]);
    await settle(1);
    expect(pending.map((p) => p.url)).toEqual(['http://10.0.0.9:30120/api/health']);
    pending[0].answer(dispatchServer);
    await settle();
    expect(statusLine().textContent).toBe('Connected — Los Santos RP');
    expect(field().className).toContain('border-green-500');
    expect(button('Apply & Continue')!.disabled).toBe(false);
  });

  test('an earlier test answering late changes nothing; the current one decides', async () => {
    open(true, '');
    await settle();
    type('http://old.example');
    await settle(checkDelayMs);
    type('http://10.0.0.9:30120');
    await settle(checkDelayMs);
    const [earlier, current] = pending;
    earlier.answer(dispatchServer);
    await settle();
    expect(statusLine().textContent).toBe('Checking connection…');
    expect(button('Apply & Continue')!.disabled).toBe(true);
    current.answer({ status: 'ok', service: 'other' });
    await settle();
    expect(statusLine().textContent).toBe("URL reached but this doesn't appear to be a Vellicor server.");
    expect(field().className).toContain('border-red-500');
    expect(field().getAttribute('aria-invalid')).toBe('true');
    type('http://10.0.0.9:30120/');
    expect(field().className).not.toContain('border-red-500');
    await settle(checkDelayMs);
    pending[2].answer(dispatchServer);
    await settle();
    expect(field().className).toContain('border-green-500');
    expect(field().className).not.toContain('border-red-500');
    expect(field().hasAttribute('aria-invalid')).toBe(false);
  });

  test('emptying the field cancels the test and hides the status', async () => {
    open(true, '');
    await settle();
    type('http://10.0.0.9:30120');
    type('   ');
    await settle(checkDelayMs * 2);
    expect(pending).toEqual([]);
    expect(statusLine().hidden).toBe(true);
  });

  test('a server that never answers is given up after 5 s', async () => {
    open(true, '');
    await settle();
    type('http://10.0.0.9:30120');
    // The page's fetch gives up when its signal aborts; this one honours the signal like it.
    vi.stubGlobal(
      'fetch',
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
    );
    await settle(checkDelayMs + 4999);
    expect(statusLine().textContent).toBe('Checking connection…');
    await settle(1);
    expect(statusLine().textContent).toBe(unreachableText);
  });
});

describe('applying', () => {
  test('applies the tested address once, showing Applying… until the change is done', async () => {
    open(true, '');
    await settle();
    type('  http://10.0.0.9:30120/  ');
    await settle(checkDelayMs);
    pending[0].answer(dispatchServer);
    await settle();
    let finish!: () => void;
    vi.mocked(applyEndpoint).mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    button('Apply & Continue')!.click();
    await settle();
    expect(button('Applying…')!.disabled).toBe(true);
    button('Applying…')!.click();
    field().form!.requestSubmit();
    await settle();
    expect(vi.mocked(applyEndpoint).mock.calls).toEqual([['http://10.0.0.9:30120']]);
    finish();
    await settle();
    expect(button('Apply & Continue')!.disabled).toBe(false);
  });

  test('Enter in the field applies only a passed test', async () => {
    open(true, '');
    await settle();
    type('http://10.0.0.9:30120');
    field().form!.requestSubmit();
    await settle(checkDelayMs);
    pending[0].answer({ status: 'ok', service: 'Kestrin' });
    await settle();
    expect(applyEndpoint).not.toHaveBeenCalled();
    field().form!.requestSubmit();
    await settle();
    expect(vi.mocked(applyEndpoint).mock.calls).toEqual([['http://10.0.0.9:30120']]);
  });
});
