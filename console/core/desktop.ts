// Settings exchanged with the desktop host, and the endpoint dialog flags.
import { produce } from 'solid-js/store';
import { hostBridge } from './hostBridge';
import { dispatchState, setDispatchState } from './state';

/** The console numbers the middle button 2 and the right one 3; the host the other way round. */
export function swapMiddleAndRight(button: number): number {
  if (button === 2) return 3;
  if (button === 3) return 2;
  return button;
}

interface HostSettings {
  endpoint?: unknown;
  ptt_key?: unknown;
  ptt_type?: unknown;
  ptt_mouse_button?: unknown;
  has_configured_endpoint?: unknown;
}

export async function loadDesktopSettings(): Promise<void> {
  const bridge = hostBridge();
  if (!dispatchState.isDesktopApp || !bridge || typeof bridge.core?.invoke !== 'function') return;
  try {
    const result = await bridge.core.invoke('get_settings', {});
    const r: HostSettings = result && typeof result === 'object' ? (result as HostSettings) : {};
    setDispatchState(
      produce((s) => {
        if (typeof r.endpoint === 'string' && r.endpoint.trim() !== '') s.desktopEndpoint = r.endpoint.trim();
        if (typeof r.ptt_key === 'string' && r.ptt_key !== '') s.settings.pttKey = r.ptt_key;
        if (r.ptt_type === 'keyboard' || r.ptt_type === 'mouse') s.settings.pttType = r.ptt_type;
        if (typeof r.ptt_mouse_button === 'number') s.settings.pttMouseButton = swapMiddleAndRight(r.ptt_mouse_button);
        const configured = r.has_configured_endpoint === true && typeof r.endpoint === 'string' && r.endpoint !== '';
        s.endpointModalOpen = !configured;
        s.endpointModalIsFirstLaunch = !configured;
      }),
    );
  } catch (err) {
    console.warn('[dispatch] get_settings failed:', err);
    setDispatchState({ endpointModalOpen: true, endpointModalIsFirstLaunch: true });
  }
}

export async function pushDesktopSettings(): Promise<void> {
  const bridge = hostBridge();
  if (!bridge || typeof bridge.core?.invoke !== 'function') return;
  const newSettings = {
    endpoint: dispatchState.desktopEndpoint,
    ptt_key: dispatchState.settings.pttKey,
    ptt_type: dispatchState.settings.pttType,
    ptt_mouse_button: swapMiddleAndRight(dispatchState.settings.pttMouseButton),
    has_configured_endpoint: dispatchState.desktopEndpoint !== '',
  };
  try {
    await bridge.core.invoke('update_settings', { newSettings });
  } catch (err) {
    console.warn('[dispatch] update_settings failed:', err);
  }
}

export function openEndpointModal(firstLaunch = false): void {
  setDispatchState({ endpointModalOpen: true, endpointModalIsFirstLaunch: firstLaunch });
}

export function closeEndpointModal(): void {
  setDispatchState('endpointModalOpen', false);
}
