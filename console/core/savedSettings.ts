// The settings record in web storage under "dispatch_settings". Written by the settings actions
// and by every sign-in, which takes the callsign into the settings. Reading web storage never fails.
import { dispatchState } from './state';

export const settingsStorageKey = 'dispatch_settings';

export function saveSettings(): void {
  try {
    localStorage.setItem(settingsStorageKey, JSON.stringify(dispatchState.settings));
  } catch (err) {
    console.warn('[dispatch] Could not save settings:', err);
  }
}

/**
 * A stored text, or none. Storage that cannot be read (a browser that refuses it throws) counts
 * as empty, so the page starts from the defaults instead of not starting at all.
 */
export function readStoredText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch (err) {
    console.warn(`[dispatch] Web storage cannot be read; ${key} starts from the defaults:`, err);
    return null;
  }
}
