// The audio engine in Chromium's own Web Audio: what the effects chain, the tones and the levels
// do to sound, measured on offline renders of the built module.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { decodeSamples, openAudioLab, RATE, renderChain } from './audioLab';
import { dB, energyMeanDb, envelope, onAndOff, rmsPerBlock, toneAmplitude } from './audioAnalysis';
import { between, max, mean, median } from './windows.mjs';
// @ts-expect-error plain ESM module without type declarations
import { speechLikeSamples } from '../dispatch-server/voiceFeed.mjs';
// @ts-expect-error plain ESM module without type declarations
import { wavFile } from '../dispatch-server/wav.mjs';

// Every test opens a page and an engine of its own.
test.describe.configure({ mode: 'parallel' });

// Probe sines a fifth of an octave apart, quiet enough that the dynamics stages stay linear.
const PROBES = Array.from({ length: 40 }, (_, k) => 25 * 1.2 ** k).filter((f) => f <= 20000);
const PROBE_LEVEL = 1e-4;

function response(out: Float32Array): Array<{ f: number; db: number }> {
  // The first quarter second lets the filters and compressors settle.
  return PROBES.map((f) => ({ f, db: dB(toneAmplitude(out, RATE, f, RATE / 4, RATE) / PROBE_LEVEL) }));
}

test.describe('radio effects chain', () => {
  const banded = [
    { name: 'the defaults', config: {}, hp: 250, lp: 3500 },
    { name: 'a narrow classic band', config: { highpassFrequency: 500, lowpassFrequency: 2000 }, hp: 500, lp: 2000 },
    {
      name: 'out-of-range values, clamped',
      config: { highpassFrequency: 20, lowpassFrequency: 10000, inputGain: 10, midBoost: -20, compression: 150 },
      hp: 80,
      lp: 8000,
    },
    {
      name: 'texts, NaN and nulls, taking the defaults',
      config: { highpassFrequency: '1500', lowpassFrequency: NaN, inputGain: null, distortionMode: null, compression: '90', midBoost: 'loud' },
      hp: 250,
      lp: 3500,
    },
    { name: 'tube mode', config: { distortionMode: 'tube', highpassFrequency: 300, lowpassFrequency: 3000 }, hp: 300, lp: 3000 },
  ];

  for (const { name, config, hp, lp } of banded) {
    test(`${name}: energy below ${hp} Hz and above ${lp} Hz drops`, async ({ page, dispatch }) => {
      const lab = await openAudioLab(page, dispatch);
      const probes = response(await renderChain(page, config, { freqs: PROBES, amplitude: PROBE_LEVEL }));
      const band = probes.filter((p) => p.f >= 1.5 * hp && p.f <= lp / 1.5);
      const reference = max(band.map((p) => p.db), 'probes inside the band');
      const below = probes.filter((p) => p.f <= hp / 2.5).map((p) => p.db);
      const above = probes.filter((p) => p.f >= 2 * lp).map((p) => p.db);
      expect(reference - energyMeanDb(below, 'probes below the high-pass edge'), 'drop below the high-pass edge').toBeGreaterThan(12);
      expect(reference - energyMeanDb(above, 'probes above the low-pass edge'), 'drop above the low-pass edge').toBeGreaterThan(10);
      // Where the band falls 10 dB under its top tells where the configured edges are.
      const inside = probes.filter((p) => p.db >= reference - 10);
      const lowEdge = inside[0].f;
      const highEdge = inside[inside.length - 1].f;
      expect(lowEdge / hp, `low edge at ${lowEdge.toFixed(0)} Hz`).toBeGreaterThan(0.5);
      expect(lowEdge / hp, `low edge at ${lowEdge.toFixed(0)} Hz`).toBeLessThan(1.05);
      expect(highEdge / lp, `high edge at ${highEdge.toFixed(0)} Hz`).toBeGreaterThan(1.1);
      expect(highEdge / lp, `high edge at ${highEdge.toFixed(0)} Hz`).toBeLessThan(1.75);
      expect(lab.pageErrors).toEqual([]);
    });
  }

  test('fxEnabled false leaves the band flat', async ({ page, dispatch }) => {
    await openAudioLab(page, dispatch);
    const probes = response(await renderChain(page, { fxEnabled: false }, { freqs: PROBES, amplitude: PROBE_LEVEL }));
    const middle = median(probes.map((p) => p.db), 'probe levels');
    // The probes come through at the chain's own gain (input gain, the classic curve's third, the
    // voice level and the compressors' make-up, about +4 dB), not at a floor that is merely even.
    expect(middle, 'band level in dB against the input').toBeGreaterThan(-6);
    expect(middle, 'band level in dB against the input').toBeLessThan(12);
    for (const p of probes) expect(Math.abs(p.db - middle), `${p.f.toFixed(0)} Hz`).toBeLessThan(2.5);
  });

  const shaped = [
    { name: 'classic, no distortion', config: { distortion: 0 }, min: -Infinity, max: -90 },
    { name: 'classic, distortion 30', config: {}, min: -20, max: 0 },
    { name: 'classic, distortion 100', config: { distortion: 100 }, min: -15, max: 0 },
    { name: 'tube, no distortion', config: { distortionMode: 'tube', distortion: 0 }, min: -Infinity, max: -90 },
    { name: 'tube, distortion 30', config: { distortionMode: 'tube' }, min: -45, max: -25 },
    { name: 'tube, distortion 100', config: { distortionMode: 'tube', distortion: 100 }, min: -35, max: 0 },
  ];
  for (const { name, config, min, max } of shaped) {
    test(`waveshaper harmonics, ${name}`, async ({ page, dispatch }) => {
      await openAudioLab(page, dispatch);
      // Compression 0 makes the dynamics stages neutral, so only the waveshaper bends the sine.
      const out = await renderChain(page, { compression: 0, ...config }, { freqs: [400], amplitude: 0.3 });
      const h = [1, 2, 3, 4, 5, 6, 7, 8].map((k) => toneAmplitude(out, RATE, 400 * k, RATE / 4, RATE));
      const thd = 10 * Math.log10(h.slice(1).reduce((s, v) => s + v * v, 0) / (h[0] * h[0]));
      expect(h[0]).toBeGreaterThan(0.05);
      expect(thd).toBeGreaterThan(min);
      expect(thd).toBeLessThan(max);
    });
  }
});

test('speech at full scale stays within full scale at the output, through the extremes of every setting', async ({ page, dispatch }) => {
  test.setTimeout(150_000);
  const configs: Array<Record<string, unknown>> = [];
  for (const distortionMode of ['classic', 'tube'])
    for (const inputGain of [0.5, 4])
      for (const compression of [0, 100])
        for (const midBoost of [-12, 12])
          for (const distortion of [0, 100])
            configs.push({ distortionMode, inputGain, compression, midBoost, distortion, highpassFrequency: 80, lowpassFrequency: 8000 });
  configs.push({ fxEnabled: false, inputGain: 4, compression: 0 }, { fxEnabled: false, distortionMode: 'tube', inputGain: 4, compression: 0 });
  const cases = configs.flatMap((config) => (['opus', 'imbe'] as const).map((path) => ({ config, path })));
  // One engine, one render: each case gets a stretch of its own, set up while the render waits.
  const SPEECH_S = 2;
  const STRETCH_S = 2.5;
  await openAudioLab(page, dispatch, { seconds: cases.length * STRETCH_S + 0.5 });
  // Speech peaking at full scale, as floats and as a recorder chunk (a 16-bit WAV file).
  const speech = speechLikeSamples(RATE, SPEECH_S) as Float32Array;
  const top = speech.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  const fullScale = speech.map((v) => v / top);
  const peaks = await page.evaluate(
    async ({ cases, floats, chunk, stretch, rate }) => {
      const w = window as unknown as Record<string, any>;
      const bytes = Uint8Array.from(atob(floats), (c) => c.charCodeAt(0));
      const samples = new Float32Array(bytes.buffer);
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine._rxSignalNodes?.crusher);
      await new Promise((r) => setTimeout(r, 30));
      // The core's multipliers with the voice volume at its top.
      engine.setVolumeMultipliers(0.5, 0.1);
      engine.setVolume(100);
      const ctx = engine.audioContext as OfflineAudioContext & { __resume(): Promise<void> };
      let started = 0;
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args: Parameters<typeof start>) {
        if (this.buffer?.length === samples.length) started += 1;
        return start.apply(this, args);
      };
      cases.forEach(({ config, path }, k) => {
        void ctx.suspend(k * stretch).then(async () => {
          engine.setRadioFxConfig(config);
          const before = started;
          // Through a speaker's playback run: its gain at the voice level, and for decoded P25
          // voice (limited to full scale by the decoder) the receive colouring chain.
          if (path === 'opus') {
            void engine.queueVoiceChunk('voice_1', chunk);
          } else {
            const buffer = ctx.createBuffer(1, samples.length, rate);
            buffer.getChannelData(0).set(samples);
            engine.queueDecodedVoiceBuffer('voice_2', buffer);
          }
          await w.__until(() => started > before);
          await ctx.__resume();
        });
      });
      const rendered = (await ctx.startRendering()).getChannelData(0);
      return cases.map((_, k) => {
        let peak = 0;
        for (let i = Math.round(k * stretch * rate); i < Math.round((k + 1) * stretch * rate); i++) peak = Math.max(peak, Math.abs(rendered[i]));
        return peak;
      });
    },
    {
      cases,
      floats: Buffer.from(fullScale.buffer).toString('base64'),
      chunk: Buffer.from(wavFile(fullScale, RATE)).toString('base64'),
      stretch: STRETCH_S,
      rate: RATE,
    },
  );
  const byPath = (path: string) => cases.map((c, k) => ({ ...c, peak: peaks[k] })).filter((c) => c.path === path);
  for (const path of ['opus', 'imbe']) {
    const worst = byPath(path).reduce((a, b) => (b.peak > a.peak ? b : a));
    console.log(`${path}: largest output peak ${worst.peak.toFixed(3)} with ${JSON.stringify(worst.config)}`);
  }
  for (const path of ['opus', 'imbe']) {
    const each = byPath(path);
    const quietest = each.reduce((a, b) => (b.peak < a.peak ? b : a));
    // Every stretch carried the speech, so a silent render cannot pass.
    expect(quietest.peak, `${path} ${JSON.stringify(quietest.config)}`).toBeGreaterThan(0.01);
    for (const c of each) expect(c.peak, `${path} ${JSON.stringify(c.config)}`).toBeLessThanOrEqual(1);
  }
});

test.describe('signal degradation', () => {
  test('the crusher is swapped into the RX stage once registered, and holds samples at a weak signal', async ({ page, dispatch }) => {
    const lab = await openAudioLab(page, dispatch);
    const encoded = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine._rxSignalNodes?.crusher);
      await new Promise((r) => setTimeout(r, 30));
      const wired = engine._rxSignalNodes.crusher instanceof AudioWorkletNode;
      engine.setRadioFxConfig({ fxEnabled: false, compression: 0 });
      engine.setSignalStrength(2);
      const ctx = engine.audioContext as OfflineAudioContext;
      const source = ctx.createOscillator();
      source.frequency.value = 330;
      source.connect(engine.fxInputGain);
      source.start(0);
      const rendered = await ctx.startRendering();
      return { wired, samples: w.__encode(rendered.getChannelData(0)) as string };
    });
    expect(encoded.wired).toBe(true);
    expect(lab.logs).toContain('[signal] AudioWorklet registered');
    expect(lab.logs).toContain('[signal] Crusher wired into RX chain (post-registration, clean swap)');

    // Strength 2 at intensity 25: each value held for 5 samples (crush factor 4.5), and dropouts.
    const out = decodeSamples(encoded.samples).subarray(RATE / 4);
    const holds: number[] = [];
    const silences: number[] = [];
    let run = 1;
    for (let i = 1; i <= out.length; i++) {
      if (i < out.length && out[i] === out[i - 1]) {
        run += 1;
        continue;
      }
      (out[i - 1] === 0 ? silences : holds).push(run);
      run = 1;
    }
    const inner = holds.slice(1, -1);
    // Runs at render-block edges carry the other channel's hold over, so a few are shorter.
    expect(mean(inner.map((r) => (r === 5 ? 1 : 0)), 'holds between the first and last'), 'share of holds of 5 samples').toBeGreaterThan(0.85);
    expect(silences.some((r) => r >= 144)).toBe(true);
  });

  test('a stage at the identity passes a small constant or removes it, and never amplifies it', async ({ page, dispatch }) => {
    await openAudioLab(page, dispatch);
    const SECONDS = 60;
    const OFFSET = 0.001;
    const result = await page.evaluate(
      async ({ seconds, offset, rate }) => {
        const w = window as unknown as Record<string, any>;
        const engine = new w.__audio.AudioManager();
        const ctx = new OfflineAudioContext({ numberOfChannels: 1, length: seconds * rate, sampleRate: rate });
        const stage = engine.createSignalDegradationNodes(ctx, { includeNoise: false });
        const constant = ctx.createConstantSource();
        constant.offset.value = offset;
        constant.connect(stage.highpass);
        stage.volume.connect(ctx.destination);
        constant.start(0);
        const out = (await ctx.startRendering()).getChannelData(0);
        // After the first second, past the filters' settling.
        let peak = 0;
        for (const v of out.subarray(rate)) peak = Math.max(peak, Math.abs(v));
        const tail = out.subarray(out.length - rate);
        return { peak, tailMean: tail.reduce((s, v) => s + v, 0) / tail.length };
      },
      { seconds: SECONDS, offset: OFFSET, rate: RATE },
    );
    expect(result.peak, 'largest output sample after the first second').toBeLessThanOrEqual(OFFSET * 1.001);
    const passed = Math.abs(result.tailMean - OFFSET) < OFFSET / 100;
    const removed = Math.abs(result.tailMean) < OFFSET / 100;
    expect(passed || removed, `mean of the last second ${result.tailMean}`).toBe(true);
  });
});

/** Plays a tone of the stand-in's table on a new engine and renders the tone context. */
async function renderTone(page: Page, name: string) {
  const result = await page.evaluate(async (name) => {
    const w = window as unknown as Record<string, any>;
    const engine = new w.__audio.AudioManager();
    await engine.setModel('default');
    void engine.playTone(name);
    await w.__until(() => engine._activeTones.size === 1);
    const rendered = await w.__renderUncut(engine.toneAudioContext);
    return { definition: engine.getToneConfig(name), level: engine._toneVolume, samples: w.__encode(rendered.getChannelData(0)) as string };
  }, name);
  return { ...result, samples: decodeSamples(result.samples) };
}

test.describe('tones', () => {
  test("a tone's steps sound at their frequencies, times and level", async ({ page, dispatch }) => {
    const lab = await openAudioLab(page, dispatch, { seconds: 0.3 });
    const { definition, level, samples: out } = await renderTone(page, 'ptt');
    // The stand-in's tones.json, comments and all: 1000 Hz for 60 ms, then 1500 Hz from 80 ms to 140 ms.
    expect(definition).toEqual([{ freq: 1000, duration: 60, delay: 80 }, { freq: 1500, duration: 60 }]);
    const hop = 0.5;
    const first = onAndOff(envelope(out, RATE, 1000, 8, hop), hop, level / 2);
    const second = onAndOff(envelope(out, RATE, 1500, 8, hop), hop, level / 2);
    expect(first.on).toBeLessThanOrEqual(2);
    expect(Math.abs(first.off - 60)).toBeLessThanOrEqual(2);
    expect(Math.abs(second.on - 80)).toBeLessThanOrEqual(2);
    expect(Math.abs(second.off - 140)).toBeLessThanOrEqual(2);
    expect(toneAmplitude(out, RATE, 1000, RATE * 0.01, RATE * 0.05) / level).toBeCloseTo(1, 1);
    expect(toneAmplitude(out, RATE, 1500, RATE * 0.09, RATE * 0.13) / level).toBeCloseTo(1, 1);
    expect(toneAmplitude(out, RATE, 1500, RATE * 0.01, RATE * 0.05)).toBeLessThan(level / 100);
    expect(toneAmplitude(out, RATE, 1000, RATE * 0.15, RATE * 0.29)).toBeLessThan(level / 100);
    expect(lab.pageErrors).toEqual([]);
  });

  test('a WAV tone plays the server file at the tone level', async ({ page, dispatch }) => {
    await openAudioLab(page, dispatch, { seconds: 0.4 });
    const { level, samples: out } = await renderTone(page, 'BONK');
    // bonk.wav: a 300 Hz sine of amplitude 0.5 for 150 ms, synthesised by the stand-in.
    const span = onAndOff(envelope(out, RATE, 300, 10, 1), 1, level * 0.25);
    expect(span.on).toBeLessThanOrEqual(6);
    expect(Math.abs(span.off - 150)).toBeLessThanOrEqual(6);
    expect(toneAmplitude(out, RATE, 300, RATE * 0.03, RATE * 0.12) / (0.5 * level)).toBeCloseTo(1, 1);
  });

  test('a priority tone ducks a running tone to a tenth, and the level comes back when it ends', async ({ page, dispatch }) => {
    await openAudioLab(page, dispatch, { seconds: 0.8 });
    const result = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = new w.__audio.AudioManager();
      await engine.setModel('default');
      const ctx = engine.getToneAudioContext() as OfflineAudioContext & { __resume(): Promise<void> };
      // The running tone ends on a page timer, so it lasts far past the render: a busy page that
      // reached the priority tone late would otherwise see the running one gone first.
      void engine.playToneSequence([{ freq: 500, duration: 20_000 }], 0);
      await w.__until(() => engine._activeTones.size === 1);
      const marks: Record<string, number> = {};
      void ctx.suspend(0.2).then(async () => {
        void engine.playTone('PTT');
        await w.__until(() => engine._activeTones.size === 2);
        marks.pttStart = ctx.currentTime;
        // Hold the render at the end of the 140 ms tone until the engine has seen it end.
        void ctx.suspend(0.2 + 0.14).then(async () => {
          await w.__until(() => engine._activeTones.size === 1);
          marks.pttEnd = ctx.currentTime;
          await ctx.__resume();
        });
        await ctx.__resume();
      });
      const rendered = await w.__renderUncut(ctx);
      return { marks, level: engine._toneVolume, samples: w.__encode(rendered.getChannelData(0)) as string };
    });
    const out = decodeSamples(result.samples);
    const at = (seconds: number) => toneAmplitude(out, RATE, 500, Math.round(RATE * seconds) - 480, Math.round(RATE * seconds) + 480);
    const { pttStart, pttEnd } = result.marks;
    expect(at(pttStart - 0.05) / result.level).toBeCloseTo(1, 1);
    // Ducked within 20 ms of the priority tone's start, for as long as it sounds.
    for (const t of [pttStart + 0.035, pttStart + 0.07, pttEnd - 0.015]) expect(at(t) / result.level, `at ${t}`).toBeCloseTo(0.1, 1);
    expect(at(pttEnd + 0.04) / result.level).toBeCloseTo(1, 1);
    expect(at(0.6) / result.level).toBeCloseTo(1, 1);
  });
});

test.describe('levels', () => {
  test('a voice volume change ramps over 20 ms, with no step', async ({ page, dispatch }) => {
    await openAudioLab(page, dispatch);
    const result = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine._rxSignalNodes?.crusher);
      await new Promise((r) => setTimeout(r, 30));
      engine.setVolumeMultipliers(0.5, 0.1);
      engine.setVolume(50);
      const ctx = engine.audioContext as OfflineAudioContext & { __resume(): Promise<void> };
      const source = ctx.createOscillator();
      source.frequency.value = 1000;
      const quiet = ctx.createGain();
      quiet.gain.value = 0.01;
      source.connect(quiet).connect(engine.fxInputGain);
      source.start(0);
      let changedAt = 0;
      void ctx.suspend(0.5).then(() => {
        changedAt = ctx.currentTime;
        engine.setVolume(100);
        return ctx.__resume();
      });
      const rendered = await ctx.startRendering();
      return { changedAt, samples: w.__encode(rendered.getChannelData(0)) as string };
    });
    // One RMS per period of the 1 kHz sine (48 samples) follows the gain without ripple.
    const rms = rmsPerBlock(decodeSamples(result.samples), 48);
    const change = Math.round(result.changedAt * 1000);
    const before = median(between(rms, change - 150, change - 5, 'before the change'), 'levels before the change');
    const after = median(between(rms, change + 60, change + 400, 'after the ramp'), 'levels after the ramp');
    expect(after / before).toBeCloseTo(2, 1);
    const moving = between(rms, change - 5, change + 60, 'the ramp').filter((r) => r > before * 1.02 && r < after * 0.98);
    expect(moving.length).toBeGreaterThanOrEqual(17);
    expect(moving.length).toBeLessThanOrEqual(22);
    let largestStep = 0;
    for (let i = change - 5; i < change + 60; i++) largestStep = Math.max(largestStep, Math.abs(rms[i + 1] - rms[i]));
    expect(largestStep).toBeLessThan((1.6 * (after - before)) / 20);
  });
});

test.describe('bad sound assets and settings', () => {
  const files = [
    { name: 'a tones.json that is not JSON', text: '<html>oops</html>', logged: 'not JSON', left: [] as string[] },
    { name: 'a tones.json that is a list', text: '[{"freq": 1000, "duration": 60}]', logged: 'not an object of tone definitions', left: [] },
    {
      name: 'a tones.json with entries of the wrong type',
      text: '// kept\n{"PTT": "ptt.wav", "ALERT_A": {"freq": 1}, "BEEP": [{"freq": 2000, "duration": 100}]}',
      logged: 'Ignoring tone PTT',
      left: ['BEEP'],
    },
  ];
  for (const { name, text, logged, left } of files) {
    test(`${name} leaves that part empty with a log line, and tones still resolve`, async ({ page, dispatch }) => {
      await dispatch.control('sound-asset', { path: '/client/radios/default/tones.json', text });
      const lab = await openAudioLab(page, dispatch);
      const names = await page.evaluate(async () => {
        const w = window as unknown as Record<string, any>;
        const engine = new w.__audio.AudioManager();
        await engine.setModel('default');
        await engine.playTone('PTT');
        return Object.keys(engine.toneManager.loadedTones.get('default'));
      });
      expect(names).toEqual(left);
      expect(lab.logs.some((l) => l.startsWith('[tone] Ignoring') && l.includes(logged))).toBe(true);
      expect(lab.logs).toContain('[tone] "PTT" not found for model: default');
      expect(lab.pageErrors).toEqual([]);
    });
  }

  test('nothing throws out of the engine for junk arguments', async ({ page, dispatch }) => {
    const lab = await openAudioLab(page, dispatch);
    const outcome = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine.fxInputGain);
      const calls: Array<() => unknown> = [
        () => engine.setRadioFxConfig('loud'),
        () => engine.setRadioFxConfig({ inputGain: 'x', highpassFrequency: NaN, lowpassFrequency: null, distortion: {} }),
        () => engine.setVolume('x'),
        () => engine.setToneVolume(NaN),
        () => engine.setSignalStrength('weak'),
        () => engine.setSignalDegradationIntensity({}),
        () => engine.mergeTones('default', 'junk'),
        () => engine.playTone(null),
        () => engine.playToneSequence([{ freq: 'high' }]),
        () => engine.playWavTone('NO_SUCH_TONE'),
        () => engine.resumeAudioContext(),
      ];
      const thrown: string[] = [];
      for (const call of calls) {
        try {
          await call();
        } catch (err) {
          thrown.push(String(err));
        }
      }
      const p = engine.computeRadioFxParams();
      engine.dispose();
      return { thrown, highpass: p.highpassFrequency, lowpass: p.lowpassFrequency, gain: p.inputGain };
    });
    expect(outcome).toEqual({ thrown: [], highpass: 250, lowpass: 3500, gain: 1.65 });
    expect(lab.pageErrors).toEqual([]);
  });
});
