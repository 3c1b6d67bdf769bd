// A lab page for the microphone: Chromium's fake capture device plays a speech-like WAV file,
// written before any browser of a spec using this starts.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import config from './playwright.config';
import { outputDir, type StandIn } from './fixtures';
import { openAudioLab, type Lab } from './audioLab';
// @ts-expect-error plain ESM module without type declarations
import { speechWav } from '../dispatch-server/voiceFeed.mjs';

const speechFile = path.join(outputDir, 'fake-microphone-speech.wav');
mkdirSync(outputDir, { recursive: true });
writeFileSync(speechFile, speechWav({ seconds: 6 }));

const baseArgs = (config.use?.launchOptions?.args ?? []).filter((a) => !a.startsWith('--use-fake-ui-for-media-stream'));

/** Browser options with the speech file as microphone; `permission` is the switch that answers prompts. */
export function microphoneLaunchOptions(permission: string) {
  return {
    ...config.use?.launchOptions,
    args: [...baseArgs, '--autoplay-policy=no-user-gesture-required', `--use-file-for-fake-audio-capture=${speechFile}`, permission],
  };
}

/** A page with an engine on real contexts whose microphone errors are collected in `__micErrors`. */
export async function micLab(page: Page, dispatch: StandIn): Promise<Lab> {
  const lab = await openAudioLab(page, dispatch, { offline: false });
  await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = new w.__audio.AudioManager();
    w.__engine = engine;
    w.__micErrors = [];
    engine.onMicrophoneError = (e: unknown) => w.__micErrors.push(e);
    await w.__until(() => engine.fxInputGain && engine.toneAudioContext);
    w.__sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
    // A stop within a frame of one of the recorder's restarts leaves a last chunk with no audio,
    // a bare WebM header no decoder reads, so a test that wants whole chunks stops clear of them:
    // 100 ms after the last chunk came (each comes just after a restart).
    w.__stopClearOfRestart = async (chunkCount: () => number) => {
      let seen = chunkCount();
      let since = performance.now();
      await w.__until(() => {
        if (chunkCount() !== seen) [seen, since] = [chunkCount(), performance.now()];
        return performance.now() - since >= 100;
      });
      engine.stopRecording();
    };
    w.__liveTrack = () => engine.recording.stream?.getAudioTracks()[0]?.readyState === 'live';
  });
  return lab;
}
