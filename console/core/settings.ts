// The dispatcher's settings record, kept under "dispatch_settings", and what a change sets off.
import { applyVolumes } from './audioEngine';
import { restoreTransmissionLogCollapsed } from './collapseState';
import { readCookie, writeCookie } from './cookies';
import { pushDesktopSettings } from './desktop';
import { hasRealtimeSocket, sendEvent } from './realtime';
import type { DispatchSettings } from './records';
import { dispatcherServerId, dispatchState, setDispatchState } from './state';

const settingsKey = 'dispatch_settings';

export function saveSettings(): void {
  try {
    localStorage.setItem(settingsKey, JSON.stringify(dispatchState.settings));
  } catch (err) {
    console.warn('[dispatch] Could not save settings:', err);
  }
}

export function loadSettings(): void {
  const text = localStorage.getItem(settingsKey);
  if (text !== null) {
    let stored: unknown;
    try {
      stored = JSON.parse(text);
    } catch (err) {
      console.warn('[dispatch] Ignoring stored settings:', err);
    }
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      const record = stored as Partial<DispatchSettings>;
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

export function updateSettings(partial: Partial<DispatchSettings>): void {
  setDispatchState('settings', (current) => ({ ...current, ...partial }));
  saveSettings();
  if ('voiceVolume' in partial || 'sfxVolume' in partial) applyVolumes();
  if (('pttKey' in partial || 'pttType' in partial || 'pttMouseButton' in partial) && dispatchState.isDesktopApp) {
    void pushDesktopSettings();
  }
  if ('callsign' in partial) {
    const callsign = String(partial.callsign ?? '');
    setDispatchState('callsign', callsign);
    writeCookie('dispatch_callsign', callsign);
    if (hasRealtimeSocket()) {
      sendEvent('updateUserInfo', { name: callsign, callsign, nacId: dispatchState.nacId, serverId: dispatcherServerId });
    }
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
