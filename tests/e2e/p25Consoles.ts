// Two core harness consoles with their real audio engines on the stand-in server, the P25 path on:
// Chromium's fake microphone plays the shared test speech into the speaking console, whose
// microphone chain is heard beside the recorder, and a listening console notes every decoded voice
// chunk it starts and hears its playback context's output.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import config from './playwright.config';
import { outputDir } from './fixtures';
import { harnessLogin } from './harness/drive';
import { voiceStartsScript, type P25Window, type VoiceStart } from './p25Helpers.mjs';
import { floatsFromBase64, speechWords } from './p25Quality.mjs';
// @ts-expect-error plain ESM module without type declarations
import { CAPTURE_PROCESSOR, installOutputCapture } from './outputCapture.mjs';
// @ts-expect-error plain ESM module without type declarations
import { wavFile } from '../dispatch-server/wav.mjs';

/** Seconds of the test speech in the microphone's file; the device plays it from its start. */
export const MICROPHONE_SECONDS = 12;
export const microphoneSpeech = speechWords(MICROPHONE_SECONDS);
/** As much of the test speech again, which the microphone never plays. */
export const otherSpeechWords = speechWords(2 * MICROPHONE_SECONDS).subarray(MICROPHONE_SECONDS * 8000);

const speechFile = path.join(outputDir, 'p25-microphone-speech.wav');
mkdirSync(outputDir, { recursive: true });
writeFileSync(speechFile, wavFile(Float32Array.from(microphoneSpeech, (v) => v / 32768), 8000));

export const p25MicrophoneLaunchOptions = {
  ...config.use?.launchOptions,
  args: [...(config.use?.launchOptions?.args ?? []), '--autoplay-policy=no-user-gesture-required', `--use-file-for-fake-audio-capture=${speechFile}`],
};

/** Before the page's scripts: a tap on every real-time context's output, and a note of each voice chunk's start. */
export async function listenAtOutput(page: Page): Promise<void> {
  await page.addInitScript(installOutputCapture, CAPTURE_PROCESSOR);
  await page.addInitScript(voiceStartsScript);
}

/**
 * Signs the harness in, waits for the auto-joined first channel and for its engine to carry the P25
 * path; with `noteDecoded`, each decoded chunk the path hands to the voice queues is remembered
 * (and passed on unchanged) so `listenAtOutput` can tell its start.
 */
export async function p25Console(page: Page, open: (target?: Page) => Promise<void>, callsign: string, { noteDecoded = false } = {}): Promise<void> {
  await open(page);
  await harnessLogin(page, callsign);
  await page.waitForFunction(() => window.vp.state.currentChannel === '154.755');
  await page.waitForFunction(() => typeof window.vp.audioEngine()?.getAndClearP25FlushPacket === 'function', undefined, { timeout: 10000 });
  if (!noteDecoded) return;
  await page.evaluate(async () => {
    const w = window as unknown as P25Window & Record<string, any>;
    const engine = window.vp.audioEngine()!;
    w.__noteDecodedVoice(engine);
    await w.__tap.ready(engine.audioContext);
  });
}

/** Before the page's scripts: the speaking console's contexts can be listened at (see `recordMicrophoneChain`). */
export async function listenAtMicrophone(page: Page): Promise<void> {
  await page.addInitScript(installOutputCapture, CAPTURE_PROCESSOR);
}

interface MicrophoneWindow {
  __tap: { ready(ctx: BaseAudioContext): Promise<void>; listenAt(node: AudioNode): void; samplesAt(node: AudioNode, from: number, to: number): Float32Array; base64(x: Float32Array): string };
  __recorded: { from?: number; to?: number; chain?: AudioNode };
}

/**
 * From the first recorder start to the stop: when the recorder ran, on the microphone context's
 * clock (a busy machine's audio falls behind the wall clock), and what the microphone chain put out
 * meanwhile, which is what the P25 path codes. On a busy machine the fake device's sound reaches
 * that chain with pieces lost or repeated, so this, not the speech file, is what was spoken.
 */
export async function recordMicrophoneChain(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const engine = window.vp.audioEngine()!;
    const w = window as unknown as MicrophoneWindow;
    const context = engine.getToneAudioContext() as AudioContext;
    await w.__tap.ready(context);
    w.__recorded = {};
    const start = engine.startRecording.bind(engine);
    const stop = engine.stopRecording.bind(engine);
    engine.startRecording = (onChunk: unknown) => {
      const chain = engine._micSignalNodes?.volume as AudioNode | undefined;
      if (chain && !w.__recorded.chain) w.__tap.listenAt((w.__recorded.chain = chain));
      w.__recorded.from ??= context.currentTime;
      return start(onChunk);
    };
    engine.stopRecording = () => ((w.__recorded.to = context.currentTime), stop());
  });
}

/** The recorder's start and stop (microphone context seconds) and the microphone chain's output between them. */
export async function microphoneChainOutput(page: Page): Promise<{ from: number; to: number; rate: number; samples: Float32Array }> {
  const result = await page.evaluate(() => {
    const w = window as unknown as MicrophoneWindow;
    const { from, to, chain } = w.__recorded;
    if (from === undefined || to === undefined || !chain) throw new Error('the recorder never ran beside a microphone chain');
    return { from, to, rate: chain.context.sampleRate, samples: w.__tap.base64(w.__tap.samplesAt(chain, from, to)) };
  });
  return { ...result, samples: floatsFromBase64(result.samples) };
}

/** The listening console's output during each voice chunk it started, as float samples at the context's rate. */
export async function heardChunks(page: Page): Promise<{ rate: number; starts: VoiceStart[]; chunks: Float32Array[] }> {
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window & Record<string, any>;
    const ctx = window.vp.audioEngine()!.audioContext as AudioContext;
    const starts = w.__voiceStarts;
    const end = Math.max(...starts.map((s) => s.when + s.length / s.rate));
    // The capture hands blocks over about 21 ms after they were rendered.
    while (ctx.currentTime < end + 0.1) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    const chunks = starts.map((s) => w.__tap.base64(w.__tap.samples(ctx, s.when, s.when + s.length / s.rate)));
    return { rate: ctx.sampleRate, starts, chunks };
  });
  return { rate: result.rate, starts: result.starts, chunks: result.chunks.map(floatsFromBase64) };
}
