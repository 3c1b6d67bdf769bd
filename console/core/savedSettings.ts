// The settings record in web storage under "dispatch_settings". Written by the settings actions
// and by every sign-in, which takes the callsign into the settings.
import { dispatchState } from './state';

export const settingsStorageKey = 'dispatch_settings';

export function saveSettings(): void {
  try {
    localStorage.setItem(settingsStorageKey, JSON.stringify(dispatchState.settings));
  } catch (err) {
    console.warn('[dispatch] Could not save settings:', err);
  }
}
