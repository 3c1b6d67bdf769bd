// The settings the desktop host keeps itself (endpoint and push-to-talk input), as exchanged
// with its commands. Shared by the settings and the desktop-bridge actions.
import { ports, type HostBridge } from './ports';
import { dispatchState } from './state';

/** The host's command interface, or none outside the desktop host. */
export function hostBridge(): HostBridge['core'] | undefined {
  const bridge = ports.host.bridge();
  return bridge && typeof bridge.core?.invoke === 'function' ? bridge.core : undefined;
}

/** The host's event subscription, or none when the bridge offers no events. */
export function hostEvents(): HostBridge['event'] | undefined {
  const bridge = ports.host.bridge();
  return bridge && typeof bridge.event?.listen === 'function' ? bridge.event : undefined;
}

/** The console numbers the middle button 2 and the right one 3; the host the other way round. */
export function swapMiddleAndRight(button: number): number {
  if (button === 2) return 3;
  if (button === 3) return 2;
  return button;
}

export async function pushDesktopSettings(): Promise<void> {
  const host = hostBridge();
  if (!host) return;
  const newSettings = {
    endpoint: dispatchState.desktopEndpoint,
    ptt_key: dispatchState.settings.pttKey,
    ptt_type: dispatchState.settings.pttType,
    ptt_mouse_button: swapMiddleAndRight(dispatchState.settings.pttMouseButton),
    has_configured_endpoint: dispatchState.desktopEndpoint !== '',
  };
  try {
    await host.invoke('update_settings', { newSettings });
  } catch (err) {
    console.warn('[dispatch] update_settings failed:', err);
  }
}
