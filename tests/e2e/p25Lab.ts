// The audio lab with the P25 helpers: offline playback contexts for the engine, a real context
// kept aside for recorders.
import type { Page } from '@playwright/test';
import { openAudioLab, type Lab } from './audioLab';
import type { StandIn } from './fixtures';
import { installP25Helpers, recordingContextScript } from './p25Helpers.mjs';

export { RATE } from './audioLab';
export type { P25Window } from './p25Helpers.mjs';

export async function openP25Lab(page: Page, dispatch: StandIn, options: { seconds?: number; offline?: boolean } = {}): Promise<Lab> {
  await page.addInitScript(recordingContextScript);
  const lab = await openAudioLab(page, dispatch, { seconds: options.seconds ?? 2, offline: options.offline ?? true });
  await installP25Helpers(page);
  return lab;
}
