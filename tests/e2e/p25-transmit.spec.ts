// The P25 transmit path in Chromium with the real vocoder module: recorder-like chunks (WAV files
// of exact lengths, and real recorder chunks) become frame-vector packets; every failure sends the
// chunk on the recorder path instead.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { openP25Lab, type P25Window } from './p25Lab';

test.describe.configure({ mode: 'parallel' });

// Chunk lengths are given at the codec's 8 kHz; the WAV files are at 48 kHz, six times as long.
const TONE = { freq: 440, amplitude: 0.3 };

test('framing: start trim, discarded and held frames, the remainder and the tail, with chunks handed over at once', async ({ page, dispatch }) => {
  const lab = await openP25Lab(page, dispatch);
  const steps = [
    { what: 'first chunk: 56 trimmed, 14 frames, 2 discarded, 2 held, 104 samples left', chunk: 2400, vectors: 10 },
    { what: '104 + 2400 samples: 15 frames after the 2 held, 2 held again', chunk: 2400, vectors: 15 },
    { what: '104 + 56 samples: one frame, held; the 2 held go out', chunk: 56, vectors: 2 },
    { what: 'less than a frame with the remainder: nothing, the held frame stays held', chunk: 8, vectors: null },
    { what: 'release: the held frame is the tail', tail: 1 },
    { what: 'a second release holds nothing', tail: null },
    { what: 'the next transmission is trimmed and discarded again', chunk: 2400, vectors: 10 },
  ];
  const results = await page.evaluate(async ({ steps, tone }) => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    const pending: Array<Promise<unknown>> = [];
    const out: Array<{ vectors: number | null; encoding?: string; packet?: number[][] }> = [];
    const count = (payload: { data: string; encoding: string } | null) =>
      payload === null ? { vectors: null } : { vectors: w.__vectors(payload.data).length, encoding: payload.encoding, packet: w.__vectors(payload.data) };
    for (const step of steps) {
      if (step.chunk !== undefined) {
        // Not awaited, as the recorder's data handler does not wait either.
        const at = out.length;
        out.push({ vectors: -1 });
        pending.push(engine.processRecordingChunk(w.__wav(w.__sine(tone.freq, 6 * step.chunk, 48000, tone.amplitude), 48000)).then((p: never) => (out[at] = count(p))));
      } else {
        await Promise.all(pending);
        engine.stopRecording();
        out.push(count(await engine.flushP25()));
      }
    }
    await Promise.all(pending);
    return out;
  }, { steps, tone: TONE });

  steps.forEach((step, i) => {
    expect(results[i].vectors, step.what).toBe(step.chunk !== undefined ? step.vectors : step.tail);
    if (results[i].vectors !== null) expect(results[i].encoding, step.what).toBe('imbe');
  });
  // A fresh codec instance and fresh conditioning code the same chunk the same way.
  expect(results[6].packet, 'the restarted stream codes its first chunk as the first one was').toEqual(results[0].packet);
  expect(results[0].packet!.every((v) => v.some((word) => word !== 0)), 'a tone is never coded as silence').toBe(true);
  expect(lab.logs).toContain('[P25] AudioManager patched');
  expect(lab.logs.filter((l) => l === '[P25] Encoder created')).toHaveLength(1);
  expect(lab.pageErrors).toEqual([]);
});

// The decoder plays a zero vector without running its codec, so the encoder does not code a silent
// frame either: both codecs go on from the same last sounding frame after a pause.
test('silent frames go out as zero vectors, and the codec does not code them', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const chunks = [
    { what: 'tone', amplitude: 0.3, packet: 'x'.repeat(10) },
    { what: 'silence: the 2 held tone frames, one of the tone left over and silence, then zeros', amplitude: 0, packet: 'xxx' + '0'.repeat(12), frames: 1 },
    { what: 'tone again: the 2 held zeros, then the tone', amplitude: 0.3, packet: '00' + 'x'.repeat(13), frames: 15 },
  ];
  const results = await page.evaluate(async (chunks) => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    const out: Array<{ packet: string; frames: number }> = [];
    let coded = 0;
    for (const chunk of chunks) {
      const before = coded;
      const payload = await engine.processRecordingChunk(w.__wav(w.__sine(440, 6 * 2400, 48000, chunk.amplitude), 48000));
      out.push({ packet: w.__vectors(payload.data).map((v) => (v.every((x) => x === 0) ? '0' : 'x')).join(''), frames: coded - before });
      if (out.length === 1) {
        // The encoder exists from the first chunk on; from then its codec calls are counted.
        const imbe = engine._p25Encoder._imbe;
        const encode = imbe.encode.bind(imbe);
        imbe.encode = (...args: unknown[]) => ((coded += 1), encode(...args));
      }
    }
    return out;
  }, chunks);
  chunks.forEach((chunk, i) => {
    expect(results[i].packet, chunk.what).toBe(chunk.packet);
    if (chunk.frames !== undefined) expect(results[i].frames, `${chunk.what}: frames coded`).toBe(chunk.frames);
  });
});

test('sound above the codec band is filtered out before the rate drops, not folded into it', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  // Quiet enough that a filtered tone stays under the silence threshold even after levelling.
  const cases = [
    { freq: 1000, coded: true },
    { freq: 6000, coded: false }, // would fold to 2 kHz
    { freq: 10000, coded: false }, // would fold to 2 kHz
    { freq: 15000, coded: false }, // would fold to 1 kHz
  ];
  for (const { freq, coded } of cases) {
    const vectors = await page.evaluate(async (freq) => {
      const w = window as unknown as P25Window;
      const engine = await w.__makeP25Engine();
      const payload = await engine.processRecordingChunk(w.__wav(w.__sine(freq, 6 * 2400, 48000, 0.05), 48000));
      engine.stopAllAudio();
      return w.__vectors(payload.data);
    }, freq);
    expect(vectors, `${freq} Hz`).toHaveLength(10);
    const nonZero = vectors.filter((v) => v.some((x) => x !== 0)).length;
    expect(nonZero, `${freq} Hz: frames coded as sound`).toBe(coded ? 10 : 0);
  }
});

// Each case makes its fault, sends one chunk, mends the fault and sends another.
async function failAndRecover(page: Page, fault: string, url?: string) {
  return page.evaluate(async ({ fault, url }) => {
    const w = window as unknown as P25Window;
    const engine = w.__engine;
    const good = () => w.__wav(w.__sine(440, 6 * 2400, 48000, 0.3), 48000);
    let chunk: unknown = good();
    let mend = () => {};
    if (fault === 'module') {
      w.__audio.setImbeWasmUrl(url);
      mend = () => w.__audio.setImbeWasmUrl('/radio/imbe_vocoder.wasm');
    } else if (fault === 'bytes') {
      chunk = new Blob([new Uint8Array(3000).map((_, i) => (i * 131) & 0xff)], { type: 'audio/webm' });
    } else if (fault === 'null') {
      chunk = null;
    } else if (fault === 'codec') {
      const imbe = engine._p25Encoder._imbe;
      const encode = imbe.encode;
      imbe.encode = () => {
        throw new Error('codec aborted');
      };
      mend = () => (imbe.encode = encode);
    } else if (fault === 'instances') {
      engine.stopAllAudio(); // gives the encoder's instance back
      for (let s = 1; s <= 16; s++) engine.playAudio('voice_' + s, w.__packet([[1, 2, 3, 4, 5, 6, 7, 8]]), 'imbe');
      await w.__until(() => engine._p25DecoderPool?.size === 16);
      mend = () => engine.stopAudio('voice_1');
    }
    const own = w.__own.processRecordingChunk.length;
    const failed = await engine.processRecordingChunk(chunk);
    const passedOn = w.__own.processRecordingChunk.length - own === 1 && w.__own.processRecordingChunk.at(-1)![0] === chunk;
    mend();
    const next = await engine.processRecordingChunk(good());
    return { failed, passedOn, next: next?.encoding };
  }, { fault, url });
}

const transmitFaults = [
  { what: 'a vocoder module that cannot be fetched', fault: 'module', url: '/client/radios/none/imbe_vocoder.wasm', log: '[P25] Failed to create encoder, falling back to Opus: Error: [ImbeVocoder] Failed to fetch /client/radios/none/imbe_vocoder.wasm: 404 Not Found' },
  { what: 'a vocoder module URL that answers with a page', fault: 'module', url: '/radio/no-module-here', log: '[P25] Failed to create encoder, falling back to Opus: Error: [ImbeVocoder] Refusing the vocoder module from /radio/no-module-here: not a WebAssembly module' },
  { what: 'bytes that are no audio file', fault: 'bytes', log: '[P25] decodeAudioData failed, falling back to Opus:' },
  { what: 'a chunk that is not a blob', fault: 'null', log: '[P25] Failed to read Blob, falling back to Opus:' },
  { what: 'a codec failure while coding', fault: 'codec', log: '[P25] encodeAudioBuffer failed, falling back to Opus: Error: codec aborted' },
  { what: 'no free codec instance (16 speakers hold them all)', fault: 'instances', log: '[P25] Failed to create encoder, falling back to Opus: Error: [P25Encoder] imbe_vocoder.create() failed — no free slots' },
];

for (const c of transmitFaults) {
  test(`${c.what}: that chunk goes on the recorder path, the next one on the P25 path`, async ({ page, dispatch }) => {
    const lab = await openP25Lab(page, dispatch);
    await page.evaluate(async (loadFirst) => {
      const w = window as unknown as P25Window;
      const engine = await w.__makeP25Engine();
      if (loadFirst) await engine.processRecordingChunk(w.__wav(w.__sine(440, 6 * 2400, 48000, 0.3), 48000));
    }, c.fault !== 'module');
    const from = lab.logs.length;
    const result = await failAndRecover(page, c.fault, c.url);
    expect(result.failed).toEqual({ data: 'RECORDER', encoding: 'opus' });
    expect(result.passedOn, "the engine's own member got the chunk").toBe(true);
    expect(result.next, 'the next chunk').toBe('imbe');
    const logs = lab.logs.slice(from);
    expect(logs.some((l) => l.startsWith(c.log)), `"${c.log}" in ${logs.join('\n')}`).toBe(true);
    expect(lab.pageErrors).toEqual([]);
  });
}

test('switching p25Enabled off and on during a transmission', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const steps = [
    { what: 'on: first chunk', op: 'chunk', expect: 'imbe 10' },
    { what: 'on: second chunk', op: 'chunk', expect: 'imbe 15' },
    { what: 'off: the chunk goes on the recorder path', op: 'off', expect: 'opus' },
    { what: 'off: received "imbe" packets still play', op: 'receive', expect: 'queued' },
    { what: 'on again: the stream goes on where it was (2 held + 13)', op: 'on', expect: 'imbe 15' },
    { what: 'off at the release: no tail', op: 'release-off', expect: 'no tail' },
    { what: 'on: the next transmission starts fresh', op: 'on', expect: 'imbe 10' },
    { what: 'its release has a tail of the 2 held frames', op: 'release', expect: 'tail 2' },
  ];
  const results = await page.evaluate(async (steps) => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    const chunk = () => w.__wav(w.__sine(440, 6 * 2400, 48000, 0.3), 48000);
    const describe = (p: { data: string; encoding: string } | null) =>
      p === null ? 'null' : p.encoding === 'imbe' ? 'imbe ' + w.__vectors(p.data).length : p.encoding;
    const out: string[] = [];
    let lastPacket = '';
    for (const { op } of steps) {
      if (op === 'off' || op === 'release-off') engine.setRadioFxConfig({ p25Enabled: false });
      if (op === 'on') engine.setRadioFxConfig({ p25Enabled: true });
      if (op === 'receive') {
        engine.playAudio('voice_7', lastPacket, 'imbe');
        await w.__until(() => w.__queued.length === 1);
        out.push('queued');
      } else if (op.startsWith('release')) {
        const own = w.__own.stopRecording.length;
        engine.stopRecording();
        const tail = await engine.flushP25();
        out.push((tail ? 'tail ' + w.__vectors(tail.data).length : 'no tail') + (w.__own.stopRecording.length === own + 1 ? '' : ' (own stopRecording not called)'));
      } else {
        const p = await engine.processRecordingChunk(chunk());
        if (p?.encoding === 'imbe') lastPacket = p.data;
        out.push(describe(p));
      }
    }
    return out;
  }, steps);
  steps.forEach((step, i) => expect(results[i], step.what).toBe(step.expect));
});

test("the recorder's last chunk, handed over after the stop, is coded into its own transmission before the tail", async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    const chunk = () => w.__wav(w.__sine(440, 6 * 2400, 48000, 0.3), 48000);
    const order: string[] = [];
    await engine.processRecordingChunk(chunk());
    // A recorder still recording when the release comes: its final chunk arrives after the stop.
    const recorder = Object.assign(new EventTarget(), { state: 'recording', stop() {} });
    engine.recording.mediaRecorder = recorder;
    engine.stopRecording();
    const tail = engine.flushP25().then((p: { data: string }) => order.push('tail ' + w.__vectors(p.data).length));
    await new Promise((r) => setTimeout(r, 50));
    const last = engine.processRecordingChunk(chunk()).then((p: { data: string }) => order.push('last chunk ' + w.__vectors(p.data).length));
    recorder.state = 'inactive';
    recorder.dispatchEvent(new Event('stop'));
    await Promise.all([tail, last]);
    const next = await engine.processRecordingChunk(chunk());
    order.push('next transmission ' + w.__vectors(next.data).length);
    return order;
  });
  expect(result).toEqual(['last chunk 15', 'tail 2', 'next transmission 10']);
});

test('chunks of a real recorder (WebM with Opus over an oscillator) become packets, and no sample is lost between them', async ({ page, dispatch }) => {
  await openP25Lab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as P25Window;
    const engine = await w.__makeP25Engine();
    const context = new w.__RealAudioContext();
    const buffer = context.createBuffer(1, Math.round(1.5 * context.sampleRate), context.sampleRate);
    buffer.getChannelData(0).set(w.__sine(330, buffer.length, context.sampleRate, 0.3));
    const chunks = await w.__recordChunks(buffer);
    const payloads = [];
    for (const c of chunks) payloads.push(await engine.processRecordingChunk(c));
    engine.stopRecording();
    payloads.push(await engine.flushP25());
    // What the path got: each chunk decoded at the playback rate, then brought to 8 kHz.
    let samples8k = 0;
    for (const c of chunks) {
      const decoded = await engine.audioContext.decodeAudioData(await c.arrayBuffer());
      samples8k += Math.round((decoded.length * 8000) / decoded.sampleRate);
    }
    const vectors = payloads.flatMap((p) => (p?.encoding === 'imbe' ? w.__vectors(p.data) : []));
    return {
      chunkTypes: [...new Set(chunks.map((c) => c.type))],
      encodings: payloads.map((p) => p?.encoding ?? null),
      samples8k,
      frames: vectors.length,
      sound: vectors.filter((v) => v.some((x) => x !== 0)).length,
    };
  });
  expect(result.chunkTypes).toEqual(['audio/webm;codecs=opus']);
  expect(result.encodings.every((e) => e === 'imbe'), JSON.stringify(result.encodings)).toBe(true);
  // Every whole frame after the start trim goes out, except the 2 discarded ones.
  expect(result.frames).toBe(Math.floor((result.samples8k - 56) / 160) - 2);
  // The tone lasts 1.5 s (75 frames); the recorder's restarts lose a little of it.
  expect(result.sound).toBeGreaterThan(60);
  expect(result.sound).toBeLessThanOrEqual(75);
});
