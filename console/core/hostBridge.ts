// The desktop host's bridge object as the page sees it: present only inside the desktop host.
import type { HostBridge, HostPort } from './ports';

declare global {
  interface Window {
    __VELLICOR__?: HostBridge;
  }
}

export function pageHostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__VELLICOR__;
}

export const pageHostPort: HostPort = { bridge: pageHostBridge };

export type { HostBridge } from './ports';
