// The desktop host as the full console page sees it, for specs run in a plain browser: a
// stand-in host bridge, a second dispatch server to change to, and the endpoint dialog.
import type { Page } from '@playwright/test';
// @ts-expect-error plain ESM module without type declarations
import { loadScenario, startDispatchServer } from '../dispatch-server/server.mjs';

export interface HostSettings {
  endpoint: string;
  ptt_key: string;
  ptt_type: string;
  ptt_mouse_button: number;
  has_configured_endpoint: boolean;
}

/** A bridge like the desktop host's, keeping its settings in the page and recording every call. */
export async function withHostBridge(page: Page, settings: HostSettings) {
  await page.addInitScript((initial) => {
    let stored = initial;
    const calls: Array<[string, unknown]> = [];
    Object.assign(window, { __hostCalls: calls });
    Object.defineProperty(window, '__VELLICOR__', {
      value: {
        core: {
          invoke: async (command: string, args: { newSettings?: typeof initial } = {}) => {
            calls.push([command, args]);
            if (command === 'get_settings') return stored;
            if (command === 'update_settings' && args.newSettings) {
              stored = args.newSettings;
              return null;
            }
            throw `command ${command} not found`;
          },
        },
        event: { listen: async () => () => {} },
      },
    });
  }, settings);
}

export const hostCalls = (page: Page, command: string) =>
  page.evaluate((name) => (window as unknown as { __hostCalls: Array<[string, unknown]> }).__hostCalls.filter(([c]) => c === name).map(([, a]) => a), command);

export const firstLaunch = (endpoint: string): HostSettings => ({ endpoint, ptt_key: 'T', ptt_type: 'keyboard', ptt_mouse_button: 0, has_configured_endpoint: false });

export async function aSecondServer() {
  const scenario = await loadScenario('basic');
  scenario.serverName = 'Harbor District';
  scenario.zones = { harbor: { name: 'Harbor', nacIds: ['141'], Channels: { '1': { frequency: 462.55, name: 'Harbor Ops' } } } };
  return startDispatchServer({ scenario, port: 0 });
}

export function endpointDialog(page: Page) {
  const dialog = page.getByRole('dialog');
  return {
    dialog,
    field: dialog.getByLabel('Server URL'),
    status: dialog.getByRole('status'),
    apply: dialog.getByRole('button', { name: 'Apply & Continue' }),
  };
}

