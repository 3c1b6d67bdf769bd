// A bare page on the stand-in server's origin that loads the built audio engine module. Its audio
// contexts are offline contexts of a fixed length, so a test renders exactly what the engine
// scheduled and measures it (stereo, as a sound card; tests read the left channel); a context
// only renders on when the test calls its `__resume`.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { distDir, type StandIn } from './fixtures';

export const RATE = 48000;

export function audioModulePath(): string {
  const file = readdirSync(path.join(distDir, 'assets')).find((f) => /^audio-[\w-]+\.js$/.test(f));
  if (!file) throw new Error(`no audio engine module in ${distDir}/assets; build first`);
  return `/assets/${file}`;
}

export interface Lab {
  logs: string[];
  pageErrors: Error[];
}

export async function openAudioLab(page: Page, dispatch: StandIn, { seconds = 1, offline = true } = {}): Promise<Lab> {
  const lab: Lab = { logs: [], pageErrors: [] };
  page.on('console', (m) => lab.logs.push(m.text()));
  page.on('pageerror', (e) => lab.pageErrors.push(e));
  await page.route(`${dispatch.url}/audio-lab.html`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><html><head><title>audio lab</title></head><body></body></html>' }));
  await page.goto(`${dispatch.url}/audio-lab.html`);
  await page.evaluate(
    async ({ seconds, rate, modulePath, offline }) => {
      const w = window as unknown as Record<string, unknown>;
      if (offline) {
        w.AudioContext = function OfflineStandIn() {
          const ctx = new OfflineAudioContext({ numberOfChannels: 2, length: Math.round(seconds * rate), sampleRate: rate });
          const resume = ctx.resume.bind(ctx);
          // The engine resumes suspended contexts on its own; here the test decides when rendering goes on.
          Object.assign(ctx, { resume: () => Promise.resolve(), __resume: resume });
          return ctx;
        };
      }
      w.__audio = await import(modulePath);
      w.__until = async (test: () => unknown, ms = 5000) => {
        const end = performance.now() + ms;
        while (!test()) {
          if (performance.now() > end) throw new Error('timed out waiting for ' + test.toString());
          await new Promise((r) => setTimeout(r, 5));
        }
      };
      // The engine tears down a tone's nodes on the page's timers, which an offline rendering does
      // not keep pace with; on a busy machine they would cut the tone short mid-rendering.
      w.__renderUncut = async (ctx: OfflineAudioContext) => {
        const disconnect = AudioNode.prototype.disconnect;
        const held: Array<() => void> = [];
        AudioNode.prototype.disconnect = function (this: AudioNode, ...args: unknown[]) {
          held.push(() => (disconnect as (...a: unknown[]) => void).apply(this, args));
        } as typeof disconnect;
        try {
          return await ctx.startRendering();
        } finally {
          AudioNode.prototype.disconnect = disconnect;
          for (const run of held) run();
        }
      };
      w.__encode = (samples: Float32Array) => {
        const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      };
    },
    { seconds, rate: RATE, modulePath: audioModulePath(), offline },
  );
  return lab;
}

export function decodeSamples(base64: string): Float32Array {
  const bytes = Buffer.from(base64, 'base64');
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
}

/** A chain input: a sum of sines at the given frequencies and amplitude. */
export interface Tones {
  freqs: number[];
  amplitude: number;
}

/**
 * Builds an engine, waits for its effects chain (and crusher) on the offline playback context,
 * applies `config`, plays `input` into the chain's input and renders. `config` may carry NaN.
 */
export async function renderChain(page: Page, config: Record<string, unknown>, input: Tones, seconds = 1): Promise<Float32Array> {
  const encoded = await page.evaluate(
    async ({ config, input, seconds, rate }) => {
      const w = window as unknown as Record<string, any>;
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine._rxSignalNodes?.crusher);
      await new Promise((r) => setTimeout(r, 30));
      engine.setRadioFxConfig(config);
      const ctx = engine.audioContext as OfflineAudioContext;
      const length = Math.round(seconds * rate);
      const buffer = ctx.createBuffer(1, length, rate);
      const data = buffer.getChannelData(0);
      for (const f of input.freqs) {
        const phase = (f * 7.31) % (2 * Math.PI);
        const step = (2 * Math.PI * f) / rate;
        for (let i = 0; i < length; i++) data[i] += input.amplitude * Math.sin(step * i + phase);
      }
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(engine.fxInputGain);
      source.start(0);
      const rendered = await ctx.startRendering();
      return w.__encode(rendered.getChannelData(0)) as string;
    },
    { config, input, seconds, rate: RATE },
  );
  return decodeSamples(encoded);
}
