// What the full console does once when its page loads: the real ports, then the start-up steps
// up to a held session.
import { audioEnginePort } from './audioPort';
import { pageHostPort } from './hostBridge';
import { acceptOAuthSession, restoreSession } from './lifecycle';
import { installPorts, pageTimers, type ToastPort } from './ports';
import { dispatchState } from './state';
import { socketIoLinkPort } from './wire/socketTransport';
import { loadDesktopSettings } from './actions/desktop';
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

/**
 * Runs the start-up steps after the saved settings are loaded (the caller loads them in the
 * same turn as the first render, so the window opens in their theme and the sign-in dialog
 * offers their callsign). Resolves with the error text for the sign-in dialog, if any.
 */
export async function startConsole(): Promise<string> {
  await loadDesktopSettings();
  await fetchServerInfo();
  const params = new URLSearchParams(window.location.search);
  const session = params.get('session');
  const token = params.get('token');
  if (params.get('error') === 'unauthorized') {
    cleanPageAddress();
    return unauthorizedText;
  }
  if (session && token) {
    const callsign = decodeOnce(params.get('callsign') ?? 'Dispatch');
    const accepted = await acceptOAuthSession(session, token, callsign);
    cleanPageAddress();
    return accepted ? '' : sessionValidationFailedText;
  }
  if (!dispatchState.endpointModalOpen) await restoreSession();
  return '';
}
