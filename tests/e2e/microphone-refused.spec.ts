// A microphone permission the dispatcher refused, in Chromium whose permission prompts answer no.
import { expect, test } from './fixtures';
import { micLab, microphoneLaunchOptions } from './microphoneLab';

test.use({ launchOptions: microphoneLaunchOptions('--use-fake-ui-for-media-stream=deny') });

test('leaves the microphone not ready with the permission error, and no stream can be opened', async ({ page, dispatch }) => {
  const lab = await micLab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    const micReady = await engine.setupMicrophone();
    const stream = await engine.ensureMicStream();
    const recording = engine.startRecording(() => {});
    return { micReady, stream, recording, errors: w.__micErrors.map((e: { error: string; message: string; fullError: string }) => [e.error, e.message, e.fullError]) };
  });
  expect(result.micReady).toBe(false);
  expect([result.stream, result.recording]).toEqual([false, false]);
  expect(result.errors[0]).toEqual([
    'Microphone permission denied',
    'Microphone access is permanently denied. Please enable microphone permissions in FiveM settings.',
    'Permission state: denied',
  ]);
  expect(result.errors[1]).toEqual(['Microphone setup failed', 'Failed to access microphone. Check permissions and try again.', 'NotAllowedError: Permission denied']);
  expect(result.errors[2][0]).toBe('Microphone not ready');
  expect(lab.logs).toContain('[mic] Permission state: denied');
  expect(lab.logs).toContain('[mic] Permission permanently denied');
});
