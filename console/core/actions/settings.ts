// The dispatcher's settings record, kept under "dispatch_settings", and what a change sets off.
import { canPercentEncode, readCookie, writeCookie } from '../cookies';
import { pushDesktopSettings } from '../hostSettings';
import { hasRealtimeSocket, sendUserInfo } from '../outgoing';
import { ports } from '../ports';
import type { DispatchSettings } from '../records';
import { readStoredText, saveSettings, settingsStorageKey } from '../savedSettings';
import { dispatchState, setDispatchState } from '../state';
import { restoreTransmissionLogCollapsed } from '../collapseState';

/**
 * A callsign travels in a cookie, so one that cannot be percent-encoded (a lone surrogate) is
 * refused here: the rest of the record is still taken.
 */
function withoutUnstorableCallsign<T extends Partial<DispatchSettings>>(record: T, where: string): T {
  if (typeof record.callsign !== 'string' || canPercentEncode(record.callsign)) return record;
  console.warn(`[dispatch] Refusing the callsign of ${where}: it holds a character that cannot be stored`);
  const { callsign: _refused, ...rest } = record;
  return rest as T;
}

export function loadSettings(): void {
  const text = readStoredText(settingsStorageKey);
  if (text !== null) {
    let stored: unknown;
    try {
      stored = JSON.parse(text);
    } catch (err) {
      console.warn('[dispatch] Ignoring stored settings:', err);
    }
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      const record = withoutUnstorableCallsign(stored as Partial<DispatchSettings>, 'the stored settings');
      setDispatchState('settings', (current) => ({ ...current, ...record }));
      if (typeof record.callsign === 'string' && record.callsign !== '' && dispatchState.callsign === '') {
        setDispatchState('callsign', record.callsign);
      }
    } else if (stored !== undefined) {
      console.warn('[dispatch] Ignoring stored settings: not an object');
    }
  }
  const cookieCallsign = readCookie('dispatch_callsign');
  if (cookieCallsign !== undefined && dispatchState.callsign === '') setDispatchState('callsign', cookieCallsign);
  restoreTransmissionLogCollapsed();
}

export function updateSettings(requested: Partial<DispatchSettings>): void {
  const partial = withoutUnstorableCallsign(requested, 'a settings change');
  setDispatchState('settings', (current) => ({ ...current, ...partial }));
  saveSettings();
  if ('voiceVolume' in partial || 'sfxVolume' in partial) ports.audio.applyVolumes();
  if (('pttKey' in partial || 'pttType' in partial || 'pttMouseButton' in partial) && dispatchState.isDesktopApp) {
    void pushDesktopSettings();
  }
  if ('callsign' in partial) {
    const callsign = String(partial.callsign ?? '');
    setDispatchState('callsign', callsign);
    writeCookie('dispatch_callsign', callsign);
    if (hasRealtimeSocket()) sendUserInfo(callsign);
  }
}

export function openSettings(): void {
  setDispatchState('settingsOpen', true);
}

export function closeSettings(): void {
  setDispatchState('settingsOpen', false);
}

export function clearTransmissions(): void {
  setDispatchState('transmissions', []);
}
