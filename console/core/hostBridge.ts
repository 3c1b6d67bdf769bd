// The object the desktop host injects into every page before the page's scripts.
export interface HostBridge {
  core: { invoke(command: string, args?: Record<string, unknown>): Promise<unknown> };
  event: {
    listen(name: string, handler: (event: { payload: unknown }) => void): Promise<() => void>;
  };
}

declare global {
  interface Window {
    __VELLICOR__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__VELLICOR__;
}
