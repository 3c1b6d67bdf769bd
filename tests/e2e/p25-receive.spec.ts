// The P25 receive path in Chromium with the real vocoder module: packets decoded per speaker into
// the voice queues, the packet reader's limits and bad input, the decoder pool's limits shared
// with the encoder, the rules against mixing, the drain, and the receive colouring chain.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { openP25Lab, RATE, type P25Window } from './p25Lab';
import { dB, toneAmplitude } from './audioAnalysis';
import { peak } from './windows.mjs';

test.describe.configure({ mode: 'parallel' });

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** An engine with the path on, and ten vectors of a coded tone as `__tone`. */
async function engineWithToneVectors(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const w = window as unknown as P25Window & { __tone: number[][] };
    const engine = await w.__makeP25Engine();
    const payload = await engine.processRecordingChunk(w.__wav(w.__sine(440, 6 * 2400, 48000, 0.3), 48000));
    w.__tone = w.__vectors(payload.data);
  });
}

test('a packet plays as 20 ms a vector at the playback rate; silence vectors are zeros and never reach the codec', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  const cases = [
    { what: 'five coded vectors', pattern: 'vvvvv', decoded: 5 },
    { what: 'five silence vectors', pattern: '00000', decoded: 0 },
    { what: 'coded and silence vectors in turn', pattern: 'v0v0v', decoded: 3 },
  ];
  for (const c of cases) {
    const result = await page.evaluate(async ({ pattern, key }) => {
      const w = window as unknown as P25Window & { __tone: number[][] };
      const engine = w.__engine;
      const imbe = engine._p25Encoder._imbe;
      const decode = imbe.decode.bind(imbe);
      let decoded = 0;
      imbe.decode = (...args: unknown[]) => ((decoded += 1), decode(...args));
      const vectors = [...pattern].map((p, k) => (p === 'v' ? w.__tone[k] : [0, 0, 0, 0, 0, 0, 0, 0]));
      w.__queued = [];
      engine.playAudio(key, w.__packet(vectors), 'imbe');
      await w.__until(() => w.__queued.length === 1);
      imbe.decode = decode;
      const { samples, rate } = w.__queued[0];
      // 960 samples a frame at 48 kHz; the rate change reaches 3 ms (144 samples) to either side,
      // so the part of each frame that its neighbours do not reach is measured.
      const frameEnergy = [...pattern].map((_, k) => samples.subarray(960 * k + 150, 960 * k + 810).reduce((s, x) => s + x * x, 0));
      return { key: w.__queued[0].key, length: samples.length, rate, decoded, frameEnergy, peak: Math.max(...samples.map(Math.abs)) };
    }, { pattern: c.pattern, key: 'voice_' + c.pattern });
    expect(result.key, c.what).toBe('voice_' + c.pattern);
    expect(result.rate, c.what).toBe(RATE);
    expect(result.length, c.what).toBe(c.pattern.length * 960);
    expect(result.decoded, `${c.what}: codec runs`).toBe(c.decoded);
    [...c.pattern].forEach((p, k) => {
      if (p === '0') expect(result.frameEnergy[k], `${c.what}: frame ${k} is silence`).toBe(0);
      else expect(result.frameEnergy[k], `${c.what}: frame ${k} has sound`).toBeGreaterThan(0);
    });
    expect(result.peak, c.what).toBeLessThanOrEqual(1);
  }
});

test('words of full codec scale are limited before playback, not played at 2.5 times', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    // Words that are no speech decode to the codec's whole range.
    let seed = 7;
    const word = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) - 32768;
    const vectors = Array.from({ length: 50 }, () => Array.from({ length: 8 }, word));
    engine.playAudio('voice_1', w.__packet(vectors), 'imbe');
    await w.__until(() => w.__queued.length === 1);
    const imbe = engine._p25DecoderPool._decoders.get('voice_1')._imbe;
    const handle = imbe.create();
    let codecPeak = 0;
    for (const v of vectors) for (const x of imbe.decode(handle, v)) codecPeak = Math.max(codecPeak, Math.abs(x));
    imbe.destroy(handle);
    const samples = w.__queued[0].samples;
    return { codecPeak, peak: Math.max(...samples.map(Math.abs)), atLimit: samples.filter((x) => Math.abs(x) > 0.999).length };
  });
  expect(result.codecPeak * 2.5, 'the codec itself reaches past 1 / 2.5').toBeGreaterThan(1.5);
  // Limited before the rate goes up; the platform's interpolation may overshoot the limit a little.
  expect(result.peak).toBeLessThan(1.2);
  expect(result.atLimit).toBeGreaterThan(0);
});

test('the packet reader refuses what is not a packet; nothing escapes, the decoder stays usable, the next good packet plays', async ({ page, dispatch }) => {
  const lab = await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  const cases: Array<{ what: string; make: string; log?: string; plays?: number }> = [
    { what: 'N = 0 with trailing bytes', make: 'empty+7', plays: 0 },
    { what: 'N = 500', make: 'zeros500', plays: 500 * 960 },
    { what: 'N = 501', make: 'zeros501', log: '[P25Decoder] failed to unpack frame vectors: [P25] implausible frame count: 501' },
    { what: 'one byte short of 4 + 16N', make: 'short', log: '[P25Decoder] failed to unpack frame vectors: [P25] buffer too small: need 84, got 83' },
    { what: 'a count larger than the data', make: 'overcount', log: '[P25Decoder] failed to unpack frame vectors: [P25] buffer too small: need 164, got 36' },
    { what: 'fewer than 4 bytes', make: 'three', log: '[P25Decoder] failed to unpack frame vectors: [P25] packed buffer too small' },
    { what: 'text that is not base64', make: 'text', log: '[P25Decoder] failed to unpack frame vectors: Failed to execute \'atob\'' },
    { what: 'random base64', make: 'random', log: '[P25Decoder] failed to unpack frame vectors: [P25] implausible frame count: ' },
    { what: 'a WAV file sent as "imbe"', make: 'wav', log: '[P25Decoder] failed to unpack frame vectors: [P25] implausible frame count: 1179011410' },
    { what: 'data that is no text', make: 'number', log: '[P25Decoder] failed to unpack frame vectors: [P25] packet data is not text' },
    { what: 'no data at all', make: 'null', log: '[P25Decoder] failed to unpack frame vectors: [P25] packet data is not text' },
  ];
  for (const c of cases) {
    const from = lab.logs.length;
    const result = await page.evaluate(async ({ make }) => {
      const w = window as unknown as P25Window & { __tone: number[][] };
      const engine = w.__engine;
      const zeros = (n: number) => Array.from({ length: n }, () => [0, 0, 0, 0, 0, 0, 0, 0]);
      const wavBytes = new Uint8Array(await w.__wav(new Float32Array(100), 8000).arrayBuffer());
      const bad: unknown = {
        'empty+7': w.__packet([], 7),
        zeros500: w.__packet(zeros(500)),
        zeros501: w.__packet(zeros(501)),
        short: w.__packet(w.__tone.slice(0, 5), -1),
        overcount: w.__packet(w.__tone.slice(0, 2), 0, 10),
        three: btoa('abc'),
        text: '%% this is not base64 %%',
        random: btoa(String.fromCharCode(...Array.from({ length: 200 }, (_, i) => (i * 97 + 201) & 0xff))),
        wav: btoa(String.fromCharCode(...wavBytes)),
        number: 12345,
        null: null,
      }[make];
      w.__queued = [];
      engine.playAudio('voice_9', bad, 'imbe');
      engine.playAudio('voice_9', w.__packet(w.__tone.slice(0, 3)), 'imbe');
      // The good packet is decoded after the bad one, so once it is queued the bad one is done.
      await w.__until(() => w.__queued.some((q) => q.samples.length === 3 * 960));
      return { queued: w.__queued.map((q) => q.samples.length), decoders: engine._p25DecoderPool.size };
    }, c);
    const expected = c.plays ? [c.plays, 3 * 960] : [3 * 960];
    expect(result.queued, c.what).toEqual(expected);
    expect(result.decoders, `${c.what}: one decoder for the speaker`).toBe(1);
    const warnings = lab.logs.slice(from).filter((l) => l.startsWith('[P25Decoder]'));
    if (c.log) expect(warnings.length === 1 && warnings[0].startsWith(c.log), `${c.what}: "${c.log}" in ${warnings.join(' | ')}`).toBe(true);
    else expect(warnings, c.what).toEqual([]);
  }
  expect(lab.logs.filter((l) => l.startsWith('[P25] IMBE decode error'))).toEqual([]);
  expect(lab.pageErrors).toEqual([]);
});

test('the pool warns from 15 decoders on; with the encoder holding an instance a 16th speaker is not heard, packet after packet, until one is given back', async ({ page, dispatch }) => {
  const lab = await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  // Sends one packet for each key and waits until the expected keys are heard (and a moment more).
  const send = (keys: string[], expected: string[]) =>
    page.evaluate(async ({ keys, expected }) => {
      const w = window as unknown as P25Window & { __tone: number[][] };
      const engine = w.__engine;
      w.__queued = [];
      for (const key of keys) engine.playAudio(key, w.__packet(w.__tone.slice(0, 2)), 'imbe');
      await w.__until(() => expected.every((key) => w.__queued.some((q) => q.key === key)));
      await new Promise((r) => setTimeout(r, 50));
      return { heard: [...new Set(w.__queued.map((q) => q.key))].sort(), decoders: engine._p25DecoderPool.size };
    }, { keys, expected });
  const keys = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => 'voice_' + (from + i));
  const lines = (from: number, start: string) => lab.logs.slice(from).filter((l) => l.startsWith(start));

  let from = lab.logs.length;
  let result = await send(keys(1, 15), keys(1, 15));
  expect(result.decoders).toBe(15);
  expect(result.heard).toEqual(keys(1, 15).sort());
  expect(lines(from, '[P25DecoderPool]'), 'no warning up to 15 decoders').toEqual([]);

  for (const attempt of [1, 2]) {
    from = lab.logs.length;
    result = await send(['voice_3', 'voice_16'], ['voice_3']);
    expect(result.heard, `attempt ${attempt}`).toEqual(['voice_3']);
    expect(lines(from, '[P25DecoderPool] Pool near capacity'), `attempt ${attempt}`).toEqual(['[P25DecoderPool] Pool near capacity (15/16)']);
    const failure = lines(from, '[P25DecoderPool] Failed to create decoder for user voice_16:');
    expect(failure, `attempt ${attempt}`).toHaveLength(1);
    expect(failure[0]).toContain('[P25Decoder] imbe_vocoder.create() failed — no free slots');
    expect(lines(from, '[imbe_wasm] imbe_create: no free instance slots (max 16)'), `attempt ${attempt}`).toHaveLength(1);
  }

  // A stop of a speaker while the path is on gives its instance back.
  await page.evaluate(() => (window as unknown as P25Window).__engine.stopAudio('voice_3'));
  from = lab.logs.length;
  result = await send(['voice_16'], ['voice_16']);
  expect(result.heard).toEqual(['voice_16']);
  expect(lines(from, '[P25DecoderPool]')).toEqual([]);

  // Stopping everything gives back all 16 instances: 16 new speakers are heard, the 16th with a warning.
  await page.evaluate(() => (window as unknown as P25Window).__engine.stopAllAudio());
  from = lab.logs.length;
  result = await send(keys(21, 35), keys(21, 35));
  expect(result.heard).toEqual(keys(21, 35).sort());
  result = await send(['voice_36'], ['voice_36']);
  expect(result.decoders).toBe(16);
  expect(lines(from, '[P25DecoderPool]')).toEqual(['[P25DecoderPool] Pool near capacity (15/16)']);
  expect(lab.pageErrors).toEqual([]);
});

test('a new playback context gives the old pool back and decodes at the new rate', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window & { __tone: number[][] };
    const engine = w.__engine;
    engine.playAudio('voice_1', w.__packet(w.__tone.slice(0, 5)), 'imbe');
    await w.__until(() => w.__queued.length === 1);
    const oldPool = engine._p25DecoderPool;
    const oldDecoder = oldPool._decoders.get('voice_1');
    const next = new OfflineAudioContext(1, 44100, 44100);
    engine.getAudioContext = () => next;
    engine.playAudio('voice_1', w.__packet(w.__tone.slice(0, 5)), 'imbe');
    await w.__until(() => w.__queued.length === 2);
    return {
      oldDecoderDestroyed: oldDecoder._destroyed,
      oldPoolEmpty: oldPool.size === 0,
      newPoolOnNewContext: engine._p25DecoderPool.audioContext === next && engine._p25DecoderPool !== oldPool,
      lengths: w.__queued.map((q) => [q.rate, q.samples.length]),
    };
  });
  expect(result).toEqual({ oldDecoderDestroyed: true, oldPoolEmpty: true, newPoolOnNewContext: true, lengths: [[48000, 4800], [44100, 4410]] });
});

test('voice of another kind for a speaker whose IMBE voice plays or is queued is dropped', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch, { offline: false });
  // Each case brings speaker voice_4 into a state through the engine's own playback on a running
  // context, then offers it a recorder chunk; `passes` is whether that reached the recorder path.
  const cases = [
    { what: 'IMBE voice queued, within its jitter delay', state: 'imbe-queued', passes: false },
    { what: 'IMBE voice playing', state: 'imbe-playing', passes: false },
    { what: 'IMBE voice drained', state: 'imbe-drained', passes: true },
    { what: 'recorder voice playing', state: 'recorder-playing', passes: true },
    { what: 'no voice yet', state: 'none', passes: true },
  ];
  await page.evaluate(async () => {
    const w = window as unknown as P25Window & { __long: string };
    const engine = await w.__makeP25Engine({ play: true });
    // A second of coded tone.
    w.__long = (await engine.processRecordingChunk(w.__wav(w.__sine(440, 4 * 2400, 8000, 0.3), 8000))).data;
    engine.stopRecording();
    await engine.flushP25();
  });
  for (const p25Enabled of [true, false]) {
    for (const c of cases) {
      const passed = await page.evaluate(async ({ state, p25Enabled }) => {
        const w = window as unknown as P25Window;
        const engine = w.__engine;
        engine.setRadioFxConfig({ p25Enabled });
        const key = 'voice_4';
        engine.stopAllAudio();
        engine.audioBuffers.delete(key);
        const queue = () => engine.audioBuffers.get(key);
        // A second of a tone, so the voice still plays when the chunk is offered.
        const tone = w.__sine(440, 48000, 48000, 0.3);
        if (state === 'imbe-queued') {
          const audio = engine.audioContext.createBuffer(1, tone.length, 48000);
          audio.copyToChannel(tone, 0);
          engine.queueDecodedVoiceBuffer(key, audio);
        } else if (state.startsWith('imbe')) {
          const heard = w.__queued.length;
          engine.playAudio(key, (w as unknown as { __long: string }).__long, 'imbe');
          await w.__until(() => w.__queued.length > heard && queue()?.isPlaying && queue()?.chunks.length === 0);
          if (state === 'imbe-drained') await w.__until(() => !queue()?.isPlaying, 5000);
        } else if (state === 'recorder-playing') {
          const chunk = new Uint8Array(await w.__wav(tone, 48000).arrayBuffer());
          let binary = '';
          for (const byte of chunk) binary += String.fromCharCode(byte);
          engine.playAudio(key, btoa(binary), 'opus');
          await w.__until(() => queue()?.isPlaying && queue()?.chunks.length === 0);
        }
        const before = w.__own.playAudio.length;
        engine.playAudio(key, 'T2dnUwACAAAAAAAAAAA=', 'opus');
        return w.__own.playAudio.length - before === 1;
      }, { state: c.state, p25Enabled });
      expect(passed, `${c.what} (p25Enabled ${p25Enabled})`).toBe(c.passes);
    }
  }
});

test('a stop lets playing IMBE voice drain for 500 ms and drops its packets meanwhile; a second patch does not lengthen it', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch, { offline: false });
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine({ play: true });
    w.__audio.patchAudioManagerForP25(engine);
    const key = 'voice_2';
    // Two seconds of coded tone, so the voice is still playing when it is stopped.
    const payload = await engine.processRecordingChunk(w.__wav(w.__sine(440, 16000, 8000, 0.3), 8000));
    engine.stopRecording();
    await engine.flushP25();
    const long = payload.data;
    const short = w.__packet(w.__vectors(long).slice(0, 2));
    engine.playAudio(key, long, 'imbe');
    const buffer = () => engine.audioBuffers.get(key);
    await w.__until(() => w.__queued.length === 1 && buffer()?.isPlaying && buffer()?.chunks.length === 0);
    // The drain's timer is caught, so the test decides when it fires.
    const timers: Array<{ ms: number; fire: () => void }> = [];
    const realSetTimeout = window.setTimeout;
    (window as any).setTimeout = (fire: () => void, ms: number) => (timers.push({ fire, ms }), 4242);
    engine.stopAudio(key);
    (window as any).setTimeout = realSetTimeout;
    const during = {
      timers: timers.map((t) => t.ms),
      draining: buffer()._draining,
      playing: buffer().isPlaying,
      ownStops: w.__own.stopAudio.filter((a) => a[0] === key).length,
      decoderKept: engine._p25DecoderPool._decoders.has(key),
    };
    engine.playAudio(key, short, 'imbe');
    await new Promise((r) => setTimeout(r, 100));
    const queuedDuringDrain = w.__queued.length - 1;
    timers[0].fire();
    const after = { draining: buffer()._draining, playing: buffer().isPlaying, ownStops: w.__own.stopAudio.filter((a) => a[0] === key).length };
    engine.playAudio(key, short, 'imbe');
    await w.__until(() => w.__queued.length === 2);

    // With the path off, a stop silences at once.
    engine.setRadioFxConfig({ p25Enabled: false });
    engine.playAudio(key, long, 'imbe');
    await w.__until(() => w.__queued.length === 3 && buffer()?.isPlaying && buffer()?._imbeOwned);
    engine.stopAudio(key);
    const off = { draining: buffer()._draining, playing: buffer().isPlaying, imbeOwned: buffer()._imbeOwned, ownStops: w.__own.stopAudio.filter((a) => a[0] === key).length };
    return { during, queuedDuringDrain, after, off };
  });
  expect(result.during).toEqual({ timers: [500], draining: true, playing: true, ownStops: 0, decoderKept: false });
  expect(result.queuedDuringDrain, 'packets during the drain').toBe(0);
  expect(result.after).toEqual({ draining: false, playing: false, ownStops: 1 });
  expect(result.off).toEqual({ draining: false, playing: false, imbeOwned: false, ownStops: 2 });
});

test("a packet arriving after the playback ended a drain early cancels the drain's timer", async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window & { __tone: number[][] };
    const engine = w.__engine;
    let fired = false;
    const buffer = {
      chunks: [], isPlaying: false, gainNode: null, _imbeOwned: false, _rfChain: null,
      _lastChunkTime: 0, _draining: false, _drainTimeout: setTimeout(() => (fired = true), 200) as unknown,
    };
    engine.audioBuffers.set('voice_6', buffer);
    engine.playAudio('voice_6', w.__packet(w.__tone.slice(0, 2)), 'imbe');
    await w.__until(() => w.__queued.length === 1);
    await new Promise((r) => setTimeout(r, 300));
    return { fired, timer: buffer._drainTimeout };
  });
  expect(result).toEqual({ fired: false, timer: null });
});

test("a speaker's codec instance is given back after 5 s without packets, but not while its voice still plays", async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch, { offline: false });
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine({ play: true });
    const payload = await engine.processRecordingChunk(w.__wav(w.__sine(440, 4800, 8000, 0.3), 8000));
    engine.stopRecording();
    await engine.flushP25();
    const key = 'voice_11';
    // Timers of 5 s are caught, so the test decides when they fire; all others run as usual.
    const idle: Array<() => void> = [];
    const realSetTimeout = window.setTimeout;
    (window as any).setTimeout = (fire: () => void, ms: number, ...rest: unknown[]) =>
      ms === 5000 ? (idle.push(fire), -1) : realSetTimeout(fire, ms, ...rest);
    try {
      const buffer = () => engine.audioBuffers.get(key);
      engine.playAudio(key, payload.data, 'imbe');
      await w.__until(() => w.__queued.length === 1 && buffer()?.isPlaying);
      const steps: Array<{ timers: number; decoder: boolean; playing: boolean }> = [];
      const step = () => steps.push({ timers: idle.length, decoder: engine._p25DecoderPool._decoders.has(key), playing: buffer().isPlaying });
      step();
      idle.shift()!(); // still playing: kept, and the wait starts again
      step();
      await w.__until(() => !buffer().isPlaying, 5000);
      idle.shift()!(); // drained: given back
      step();
      engine.playAudio(key, payload.data, 'imbe');
      await w.__until(() => w.__queued.length === 2);
      step();
      return steps;
    } finally {
      (window as any).setTimeout = realSetTimeout;
    }
  });
  expect(result).toEqual([
    { timers: 1, decoder: true, playing: true },
    { timers: 1, decoder: true, playing: true },
    { timers: 0, decoder: false, playing: false },
    { timers: 1, decoder: true, playing: true },
  ]);
});

test("a blocked speaker's packets are not decoded; once unblocked they play", async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  await engineWithToneVectors(page);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window & { __tone: number[][] };
    const engine = w.__engine;
    engine.blockUser('voice_8');
    engine.playAudio('voice_8', w.__packet(w.__tone.slice(0, 2)), 'imbe');
    await new Promise((r) => setTimeout(r, 100));
    const blocked = { queued: w.__queued.length, decoder: engine._p25DecoderPool?._decoders.has('voice_8') ?? false };
    engine.unblockUser('voice_8');
    engine.playAudio('voice_8', w.__packet(w.__tone.slice(0, 2)), 'imbe');
    await w.__until(() => w.__queued.length === 1);
    return { blocked, unblocked: w.__queued.map((q) => q.key) };
  });
  expect(result).toEqual({ blocked: { queued: 0, decoder: false }, unblocked: ['voice_8'] });
});

test('the receive colouring chain: low cut, the 800 Hz dip and 1.8 kHz presence, top cut, make-up gain', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const bundle = await build({ entryPoints: [path.join(repo, 'console/audio/p25RfChain.ts')], bundle: true, write: false, format: 'iife', globalName: '__rf' });
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const probes = [100, 300, 800, 1800, 3000, 6000];
  const render = (gainScale: number | undefined, disconnect = false) =>
    page.evaluate(async ({ probes, gainScale, disconnect, rate }) => {
      const ctx = new OfflineAudioContext(1, rate, rate);
      const chain = (window as any).__rf.createRfChain(ctx, ctx.destination, gainScale);
      const buffer = ctx.createBuffer(1, rate, rate);
      const data = buffer.getChannelData(0);
      // Quiet probes, so the compressor stays below its threshold and the chain is linear.
      for (const f of probes) for (let i = 0; i < rate; i++) data[i] += 0.005 * Math.sin((2 * Math.PI * f * i) / rate + f);
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(chain.input);
      source.start();
      if (disconnect) chain.disconnect();
      return Array.from((await ctx.startRendering()).getChannelData(0));
    }, { probes, gainScale, disconnect, rate: RATE });
  const level = (out: number[], f: number) => dB(toneAmplitude(Float32Array.from(out), RATE, f, RATE / 4, RATE) / 0.005);
  const plain = await render(undefined);
  const db = Object.fromEntries(probes.map((f) => [f, level(plain, f)]));
  expect(db[100], 'below the low cut').toBeLessThan(db[1800] - 15);
  expect(db[800], 'the dip').toBeLessThan(db[1800] - 6);
  expect(db[6000], 'above the top cut').toBeLessThan(db[1800] - 12);
  expect(db[1800], 'the presence peak over its upper neighbour').toBeGreaterThan(db[3000] + 2);
  const doubled = await render(2);
  expect(level(doubled, 1800) - db[1800], 'gain scale 2').toBeCloseTo(6.02, 1);
  const silent = await render(undefined, true);
  expect(peak(silent, 'the render after disconnect'), 'after disconnect').toBe(0);
});
