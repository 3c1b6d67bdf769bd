// A lab page whose engine plays on real-time contexts, heard at the playback context's output.
import type { Page } from '@playwright/test';
import type { StandIn } from './fixtures';
import { openAudioLab, type Lab } from './audioLab';
import { installOutputTap, readOutput } from './outputTap';

export const PLAYBACK = 'window.__engine.audioContext';

/**
 * A page with an engine (`__engine`) on tapped real-time contexts, its effects chain switched off
 * unless `effects` is set, so that tones pass as they are. `__now()` is the playback context's
 * time, `__decoded` (one entry a decode, in the order they were asked for) when (context time) the
 * platform's decoder handed over the chunk and when a 100 ms page timer set right then ran,
 * `__sourceStarts` the context times at which buffer sources were started, `__audible()` whether
 * the output carried sound a moment ago.
 */
export async function playbackLab(page: Page, dispatch: StandIn, { effects = false } = {}): Promise<Lab> {
  const lab = await openAudioLab(page, dispatch, { offline: false });
  await installOutputTap(page);
  await page.evaluate(async (effects) => {
    const w = window as unknown as Record<string, any>;
    const engine = new w.__audio.AudioManager();
    w.__engine = engine;
    await w.__until(() => engine.fxInputGain);
    if (!effects) engine.setRadioFxConfig({ fxEnabled: false });
    await w.__tap.ready(engine.audioContext);
    // A whole WAV file of a sine, base64, as a stand-in for a recorder chunk.
    w.__toneChunk = (freq: number, ms: number, amplitude = 0.5, rate = 48000) => {
      const n = Math.round((rate * ms) / 1000);
      const bytes = new Uint8Array(44 + 2 * n);
      const view = new DataView(bytes.buffer);
      const text = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF');
      view.setUint32(4, 36 + 2 * n, true);
      text(8, 'WAVEfmt ');
      view.setUint32(16, 16, true);
      view.setUint16(20, 1, true);
      view.setUint16(22, 1, true);
      view.setUint32(24, rate, true);
      view.setUint32(28, rate * 2, true);
      view.setUint16(32, 2, true);
      view.setUint16(34, 16, true);
      text(36, 'data');
      view.setUint32(40, 2 * n, true);
      for (let i = 0; i < n; i++) view.setInt16(44 + 2 * i, Math.round(32767 * amplitude * Math.sin((2 * Math.PI * freq * i) / rate)), true);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    };
    w.__now = () => engine.audioContext.currentTime as number;
    // Whether the output carried sound a moment ago (the capture hands blocks over a little late).
    w.__audible = (threshold = 0.01) => {
      const now = w.__now();
      const x = w.__tap.samples(engine.audioContext, now - 0.1, now - 0.04) as Float32Array;
      return Math.sqrt(x.reduce((s, v) => s + v * v, 0) / x.length) > threshold;
    };
    // When each buffer source of the playback context was started, in context time: a busy page
    // notices a sound's start later than it sounds.
    w.__sourceStarts = [] as number[];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (this: AudioBufferSourceNode, when = 0, ...rest: number[]) {
      if (this.context === engine.audioContext) w.__sourceStarts.push(Math.max(when, this.context.currentTime));
      return start.call(this, when, ...rest);
    } as typeof start;
    // When each chunk came out of the platform's decoder, in context time, and when a 100 ms timer
    // set at that moment ran: a busy page runs the engine's jitter delay as late as this one.
    // Decodes may end in another order than they began.
    w.__decoded = [] as Array<{ at?: number; timerRan?: number }>;
    const ctx = engine.audioContext as AudioContext;
    const decode = ctx.decodeAudioData.bind(ctx);
    ctx.decodeAudioData = (async (bytes: ArrayBuffer) => {
      const decoded: { at?: number; timerRan?: number } = {};
      w.__decoded.push(decoded);
      const audio = await decode(bytes);
      decoded.at = ctx.currentTime;
      setTimeout(() => (decoded.timerRan = ctx.currentTime), 100);
      return audio;
    }) as typeof ctx.decodeAudioData;
    // The engine fetches and decodes its gunshot at the start; only the test's own sounds count.
    await w.__until(() => engine._gunshotWired, 20000);
    w.__decoded.length = 0;
  }, effects);
  return lab;
}

/** The playback context's output from `from` to `to` (context seconds). */
export function playbackOutput(page: Page, from: number, to: number) {
  return readOutput(page, PLAYBACK, from, to);
}

/** The context times at which buffer sources were started, once `count` have started. */
export async function sourcesStarted(page: Page, count: number): Promise<number[]> {
  await page.waitForFunction((n) => (window as unknown as { __sourceStarts: number[] }).__sourceStarts.length >= n, count, { timeout: 20000 });
  return page.evaluate(() => (window as unknown as { __sourceStarts: number[] }).__sourceStarts);
}
