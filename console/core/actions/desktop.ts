// The desktop host's side of the console: its settings at start-up, the endpoint dialog flags
// and the update flow (which comes with the desktop-bridge work).
import { produce } from 'solid-js/store';
import { hostBridge, swapMiddleAndRight } from '../hostSettings';
import { dispatchState, setDispatchState } from '../state';

interface HostSettings {
  endpoint?: unknown;
  ptt_key?: unknown;
  ptt_type?: unknown;
  ptt_mouse_button?: unknown;
  has_configured_endpoint?: unknown;
}

export async function loadDesktopSettings(): Promise<void> {
  const host = hostBridge();
  if (!dispatchState.isDesktopApp || !host) return;
  try {
    const result = await host.invoke('get_settings', {});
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

export async function startUpdate(): Promise<void> {
  console.info('[dispatch] startUpdate is not built yet');
}

export function openEndpointModal(firstLaunch = false): void {
  setDispatchState({ endpointModalOpen: true, endpointModalIsFirstLaunch: firstLaunch });
}

export function closeEndpointModal(): void {
  setDispatchState('endpointModalOpen', false);
}
