// What the full console does once when its page loads: the real ports, the start-up steps up to
// a held session, then the push-to-talk input, the status refresh and the desktop drag rule.
import { audioEnginePort } from './audioPort';
import { pageHostPort } from './hostBridge';
import { hostEvents } from './hostSettings';
import { acceptOAuthSession, fetchStatus, restoreSession } from './lifecycle';
import { installPorts, pageTimers, ports, type ToastPort } from './ports';
import { core, dispatchState } from './state';
import { socketIoLinkPort } from './wire/socketTransport';
import { loadDesktopSettings } from './actions/desktop';
import { startPtt, stopPtt } from './actions/ptt';
import { fetchServerInfo } from './actions/session';

export { loadSettings } from './actions/settings';

export const unauthorizedText = 'You are not authorized to use this radio system.';
export const sessionValidationFailedText = 'Session validation failed. Please try again.';

/** The page's own adapters; the toaster comes from the views, which the core never imports. */
export function installConsolePorts(toasts: ToastPort): void {
  installPorts({
    toasts,
    host: pageHostPort,
    audio: audioEnginePort,
    timers: pageTimers,
    link: socketIoLinkPort,
    page: { reload: () => window.location.reload() },
  });
}

export function isPopoutMode(location: Location = window.location): boolean {
  return location.hash === '#txlog-popout' || new URLSearchParams(location.search).get('popout') === 'txlog';
}

/** Drops query and fragment from the address without reloading. */
export function cleanPageAddress(): void {
  window.history.replaceState(null, document.title, window.location.pathname);
}

function decodeOnce(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** A sign-in handed back in the page address, or the saved session; resolves with the sign-in dialog's error text. */
async function takeSession(): Promise<string> {
  const params = new URLSearchParams(window.location.search);
  const session = params.get('session');
  const token = params.get('token');
  if (params.get('error') === 'unauthorized') {
    cleanPageAddress();
    return unauthorizedText;
  }
  if (session && token) {
    // The server encodes the callsign once more than the address itself does.
    const callsign = decodeOnce(params.get('callsign') ?? 'Dispatch');
    let accepted = false;
    try {
      accepted = await acceptOAuthSession(session, token, callsign);
    } finally {
      cleanPageAddress();
    }
    return accepted ? '' : sessionValidationFailedText;
  }
  // The first-launch endpoint dialog names the server first; a restore would ask the wrong one.
  if (!dispatchState.endpointModalOpen && !(await restoreSession())) retryUnansweredRestore(1);
  return '';
}

/**
 * A saved session the server could not answer for (it is still down after the reload that the
 * link's reconnection ends in) is tried again as that series does, 1 s after the first failure
 * and 2 s after each later one, until the server answers or the dispatcher signs in.
 */
function retryUnansweredRestore(failures: number): void {
  if (core.lastRestoreFailure !== 'unreachable') return;
  ports.timers.setTimeout(() => {
    if (dispatchState.authenticated || dispatchState.endpointModalOpen) return;
    void restoreSession().then((restored) => {
      if (!restored) retryUnansweredRestore(failures + 1);
    });
  }, Math.min(1000 * failures, 2000));
}

/**
 * Runs the start-up steps after the saved settings are loaded (the caller loads them in the
 * same turn as the first render, so the window opens in their theme and the sign-in dialog
 * offers their callsign), then binds the input listeners. Resolves with the error text for the
 * sign-in dialog, if any.
 */
export async function startConsole(target: Window = window): Promise<string> {
  try {
    await loadDesktopSettings();
    await fetchServerInfo();
    return await takeSession();
  } finally {
    // Push-to-talk is bound only now, so presses before a session is known are not acted on.
    bindConsoleInput(target);
  }
}

/** Steps 5 to 7 of the start-up; the returned function removes the listeners again (tests). */
export function bindConsoleInput(target: Window = window): () => void {
  const unbinders = dispatchState.isDesktopApp ? [bindDesktopDragStart(target.document), bindHostPtt()] : [bindBrowserPtt(target)];
  unbinders.push(bindStatusRefresh(target));
  return () => unbinders.forEach((unbind) => unbind());
}

/** Drags carry the dragged element's id as text, which the desktop host's web view needs to start them. */
export function bindDesktopDragStart(doc: Document): () => void {
  const onDragStart = (event: DragEvent) => {
    const element = event.target instanceof Element ? event.target : null;
    if (!element || !event.dataTransfer) return;
    event.dataTransfer.setData('text/plain', element.getAttribute('data-id') ?? (element.id || ''));
  };
  doc.addEventListener('dragstart', onDragStart, true);
  return () => doc.removeEventListener('dragstart', onDragStart, true);
}

/** Every push-to-talk input goes through here; the debug line tells which input keyed the console. */
function pushToTalk(on: boolean, input: string): void {
  console.debug(`[dispatch] Push-to-talk ${on ? 'start' : 'stop'} from ${input}`);
  if (on) startPtt();
  else stopPtt();
}

/** The host's global key or mouse button, reported as "ptt-event". */
export function bindHostPtt(): () => void {
  const events = hostEvents();
  if (!events) return () => {};
  let unlisten: (() => void) | undefined;
  let unbound = false;
  events
    .listen('ptt-event', (event) => {
      const action = (event?.payload as { action?: unknown } | null)?.action;
      if (action === 'keydown') pushToTalk(true, 'ptt-event');
      else if (action === 'keyup') pushToTalk(false, 'ptt-event');
      else console.warn('[dispatch] Ignoring a ptt-event without a known action:', event?.payload);
    })
    .then(
      (stop) => {
        if (unbound) stop();
        else unlisten = stop;
      },
      (err) => console.error('[dispatch] Could not listen for ptt-event:', err),
    );
  return () => {
    unbound = true;
    unlisten?.();
  };
}

const nonTextInputTypes = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);

const editableSelector = '[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';

/** The dispatcher is typing: a key press belongs to the focused field. */
export function isTyping(doc: Document): boolean {
  const element = doc.activeElement;
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) return !nonTextInputTypes.has(element.type);
  if (!(element instanceof HTMLElement)) return false;
  // Some engines lack isContentEditable; the attribute says the same.
  return element.isContentEditable === true || element.closest(editableSelector) !== null;
}

function isPttKey(event: KeyboardEvent): boolean {
  const { pttType, pttKey } = dispatchState.settings;
  return pttType === 'keyboard' && typeof event.key === 'string' && event.key.toLowerCase() === String(pttKey).toLowerCase();
}

function isPttButton(event: MouseEvent): boolean {
  const { pttType, pttMouseButton } = dispatchState.settings;
  return pttType === 'mouse' && event.button + 1 === pttMouseButton;
}

/** The page's own key and mouse events; the settings are read at each event. */
export function bindBrowserPtt(target: Window): () => void {
  // Set while the key is down, so the key's auto-repeat starts nothing.
  let pttKeyHeld = false;
  const onKeyDown = (event: KeyboardEvent) => {
    if (pttKeyHeld || isTyping(target.document) || !isPttKey(event)) return;
    event.preventDefault();
    pttKeyHeld = true;
    pushToTalk(true, `key ${event.key}`);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (!isPttKey(event)) return;
    pttKeyHeld = false;
    pushToTalk(false, `key ${event.key}`);
  };
  // A key released while another window has the focus never reaches the page: without this the
  // transmitter would stay keyed.
  const onBlur = () => {
    if (!pttKeyHeld) return;
    pttKeyHeld = false;
    pushToTalk(false, 'the window losing the focus');
  };
  const onMouseDown = (event: MouseEvent) => {
    if (isPttButton(event)) pushToTalk(true, `mouse button ${event.button + 1}`);
  };
  const onMouseUp = (event: MouseEvent) => {
    if (isPttButton(event)) pushToTalk(false, `mouse button ${event.button + 1}`);
  };
  const listeners: Array<[string, EventListener]> = [
    ['keydown', onKeyDown as EventListener],
    ['keyup', onKeyUp as EventListener],
    ['blur', onBlur],
    ['mousedown', onMouseDown as EventListener],
    ['mouseup', onMouseUp as EventListener],
  ];
  for (const [name, listener] of listeners) target.addEventListener(name, listener);
  return () => {
    for (const [name, listener] of listeners) target.removeEventListener(name, listener);
  };
}

/** Coming back to the window asks for the status at once instead of at the next poll. */
export function bindStatusRefresh(target: Window): () => void {
  const refresh = () => {
    if (dispatchState.authenticated && dispatchState.connected) void fetchStatus();
  };
  const onVisibility = () => {
    if (target.document.visibilityState === 'visible') refresh();
  };
  target.addEventListener('focus', refresh);
  target.document.addEventListener('visibilitychange', onVisibility);
  return () => {
    target.removeEventListener('focus', refresh);
    target.document.removeEventListener('visibilitychange', onVisibility);
  };
}
