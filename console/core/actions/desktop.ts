// The desktop host's side of the console: its settings at start-up, the endpoint dialog flags
// and the update flow.
import { produce } from 'solid-js/store';
import { hostBridge, hostEvents, swapMiddleAndRight } from '../hostSettings';
import { dispatchState, setDispatchState } from '../state';
import { serverBaseUrl } from '../wire/http';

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

export const noEndpointText = 'No server endpoint configured';

/** The host rejects with its error text; anything else is shown as it reads. */
function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

function readProgress(payload: unknown): { chunk: number; contentLength: number } | undefined {
  const p = payload as { chunk?: unknown; content_length?: unknown } | null;
  if (!p || typeof p !== 'object' || typeof p.chunk !== 'number' || typeof p.content_length !== 'number') return undefined;
  if (!Number.isFinite(p.chunk) || !Number.isFinite(p.content_length)) return undefined;
  return { chunk: p.chunk, contentLength: p.content_length };
}

/** Asks the host to check for, download and install an update, following its progress events. */
export async function startUpdate(): Promise<void> {
  const host = hostBridge();
  if (!dispatchState.isDesktopApp || !host) return;
  const endpoint = dispatchState.desktopEndpoint || serverBaseUrl();
  if (endpoint === '') {
    setDispatchState({ updateError: noEndpointText, updateStatus: 'error' });
    return;
  }
  setDispatchState({ updateStatus: 'checking', updateError: '', updateProgress: 0 });
  let unlisten: (() => void) | undefined;
  try {
    const events = hostEvents();
    if (events) {
      setDispatchState('updateStatus', 'downloading');
      let received = 0;
      let total = 0;
      unlisten = await events.listen('update-progress', (event) => {
        const progress = readProgress(event?.payload);
        if (!progress) {
          console.warn('[dispatch] Ignoring a malformed update-progress event:', event?.payload);
          return;
        }
        if (progress.contentLength > 0) total = progress.contentLength;
        received += progress.chunk;
        if (total > 0) setDispatchState('updateProgress', Math.round((received / total) * 100));
      });
    }
    const result = await host.invoke('check_for_update', { endpoint });
    unlisten?.();
    unlisten = undefined;
    const updated = (result as { updated?: unknown } | null)?.updated;
    setDispatchState('updateStatus', updated === false ? 'idle' : 'ready');
  } catch (err) {
    unlisten?.();
    console.warn('[dispatch] Update failed:', err);
    setDispatchState({ updateError: errorText(err), updateStatus: 'error' });
  }
}

export function openEndpointModal(firstLaunch = false): void {
  setDispatchState({ endpointModalOpen: true, endpointModalIsFirstLaunch: firstLaunch });
}

export function closeEndpointModal(): void {
  setDispatchState('endpointModalOpen', false);
}
