// What the full console does once when its page loads, up to a held session.
import { loadDesktopSettings } from './desktop';
import { acceptOAuthSession, fetchServerInfo, restoreSession } from './session';
import { dispatchState } from './state';

export { loadSettings } from './settings';

export const unauthorizedText = 'You are not authorized to use this radio system.';
export const sessionValidationFailedText = 'Session validation failed. Please try again.';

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
