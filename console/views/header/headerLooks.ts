// What the header shows for each state of the store: link health, voice, the update button, the
// version warning and the push-to-talk tooltip.
import type { DispatchSettings, HealthStatus, UpdateStatus } from '../../core/records';

/** The console's own version, compared as text with the server's. */
export const consoleVersion = '5.8';

export const healthLooks: Record<HealthStatus, { color: string; word: string }> = {
  connected: { color: '#22c55e', word: 'Connected' },
  stale: { color: '#eab308', word: 'Stale' },
  disconnected: { color: '#ef4444', word: 'Disconnected' },
};

export const voiceLooks: Record<'LISTENING' | 'TRANSMITTING' | 'MUTED', string> = {
  LISTENING: 'bg-[#22c55e] text-white border border-transparent',
  TRANSMITTING: 'bg-[#ef4444] text-white border border-transparent',
  MUTED: 'bg-transparent text-[var(--text-secondary)] border border-[var(--bg-hover)]',
};

export interface UpdateButtonLook {
  label: string;
  colours: string;
  enabled: boolean;
  /** The tooltip; for "error" the failure text. */
  tooltip: (updateError: string) => string;
}

const downloadTooltip = () => 'Download and install the latest version';

export const updateButtonLooks: Record<UpdateStatus, UpdateButtonLook> = {
  idle: { label: 'Update', colours: 'bg-amber-400 text-black hover:bg-amber-300', enabled: true, tooltip: downloadTooltip },
  checking: { label: 'Checking...', colours: 'bg-blue-500 text-white cursor-wait', enabled: false, tooltip: downloadTooltip },
  downloading: { label: 'Updating...', colours: 'bg-blue-500 text-white cursor-wait', enabled: false, tooltip: () => 'Downloading update...' },
  ready: { label: 'Restarting...', colours: 'bg-green-500 text-white', enabled: false, tooltip: () => 'Restarting...' },
  error: { label: 'Retry', colours: 'bg-red-500 text-white', enabled: true, tooltip: (updateError) => updateError },
};

/** The warning shows for any server version other than exactly the console's (5.8.0 included). */
export function versionDiffers(serverVersion: string): boolean {
  return serverVersion !== '' && serverVersion !== consoleVersion;
}

export function versionTooltip(serverVersion: string): string {
  return `Panel v${consoleVersion} / Server v${serverVersion} — consider updating`;
}

export function pttTooltip(settings: Pick<DispatchSettings, 'pttType' | 'pttKey' | 'pttMouseButton'>): string {
  const input = settings.pttType === 'mouse' ? `Mouse ${settings.pttMouseButton}` : settings.pttKey;
  return `Push to Talk — hold to transmit on current channel (key: ${input})`;
}
