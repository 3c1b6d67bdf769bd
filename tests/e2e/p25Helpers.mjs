// Page helpers of the P25 tests and benchmarks: recorder-like chunks (WAV files of exact lengths,
// or real MediaRecorder chunks), packet reading and writing, and an engine with the path on whose
// decoded voice is captured at the queue's entry and whose own members are watched. The page must
// hold the audio engine module as `__audio`; `recordingContextScript` must run before the page's
// own scripts when real recorder chunks are wanted.

/** An init script keeping the real AudioContext, which recorders need whatever the lab installs. */
export function recordingContextScript() {
  window.__RealAudioContext = window.AudioContext;
}

/**
 * Notes every start of a decoded voice chunk, on any context, in `__voiceStarts` ({ key, when,
 * length, rate }: context time and frames). `__noteDecodedVoice(engine)` marks (and counts in
 * `__decodedVoiceCount`) the chunks the P25 path hands to that engine's voice queues, passing them
 * on unchanged. Runs as an init script, or
 * at any time before the first chunk plays.
 */
export function voiceStartsScript() {
  const w = window;
  const decoded = new WeakMap();
  w.__voiceStarts = [];
  w.__decodedVoiceCount = 0;
  w.__noteDecodedVoice = (engine) => {
    const queue = engine.queueDecodedVoiceBuffer.bind(engine);
    engine.queueDecodedVoiceBuffer = (key, buffer) => {
      decoded.set(buffer, key);
      w.__decodedVoiceCount += 1;
      queue(key, buffer);
    };
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    const key = this.buffer && decoded.get(this.buffer);
    if (key) w.__voiceStarts.push({ key, when: Math.max(when, this.context.currentTime), length: this.buffer.length, rate: this.buffer.sampleRate });
    return start.call(this, when, ...rest);
  };
}

export async function installP25Helpers(page) {
  await page.evaluate(() => {
    const w = window;
    w.__until ??= async (test, ms = 5000) => {
      const end = performance.now() + ms;
      while (!test()) {
        if (performance.now() > end) throw new Error('timed out waiting for ' + test.toString());
        await new Promise((r) => setTimeout(r, 5));
      }
    };

    w.__wav = (samples, rate) => {
      const bytes = new DataView(new ArrayBuffer(44 + 2 * samples.length));
      const text = (at, s) => [...s].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF');
      bytes.setUint32(4, 36 + 2 * samples.length, true);
      text(8, 'WAVEfmt ');
      bytes.setUint32(16, 16, true);
      bytes.setUint16(20, 1, true);
      bytes.setUint16(22, 1, true);
      bytes.setUint32(24, rate, true);
      bytes.setUint32(28, 2 * rate, true);
      bytes.setUint16(32, 2, true);
      bytes.setUint16(34, 16, true);
      text(36, 'data');
      bytes.setUint32(40, 2 * samples.length, true);
      for (let i = 0; i < samples.length; i++) bytes.setInt16(44 + 2 * i, Math.round(Math.max(-1, Math.min(1, samples[i])) * 32767), true);
      return new Blob([bytes.buffer], { type: 'audio/wav' });
    };

    w.__sine = (freq, n, rate, amplitude = 0.3) => {
      const x = new Float32Array(n);
      for (let i = 0; i < n; i++) x[i] = amplitude * Math.sin((2 * Math.PI * freq * i) / rate);
      return x;
    };

    w.__vectors = (text) => {
      const binary = atob(text);
      const view = new DataView(Uint8Array.from(binary, (c) => c.charCodeAt(0)).buffer);
      const out = [];
      for (let k = 0; k < view.getUint32(0, true); k++) {
        out.push(Array.from({ length: 8 }, (_, i) => view.getInt16(4 + 16 * k + 2 * i, true)));
      }
      return out;
    };

    // A packet of the given vectors, with its count field (default: the number of vectors) and
    // extra bytes added (positive) or cut (negative) at the end.
    w.__packet = (vectors, extraBytes = 0, count = vectors.length) => {
      const full = new DataView(new ArrayBuffer(4 + 16 * vectors.length));
      full.setUint32(0, count, true);
      vectors.forEach((v, k) => {
        for (let i = 0; i < 8; i++) full.setInt16(4 + 16 * k + 2 * i, v[i], true);
      });
      const bytes = new Uint8Array(Math.max(0, full.byteLength + extraBytes));
      for (let i = 0; i < bytes.length; i++) bytes[i] = i < full.byteLength ? full.getUint8(i) : (i * 37) & 0xff;
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      return btoa(binary);
    };

    // Plays the buffer into a recorder that is stopped and started again at once every cycle, as
    // the engine's recorder cycle does, so each chunk is a whole file. Runs in real time.
    w.__recordChunks = async (buffer, cycleMs = 300) => {
      const context = new w.__RealAudioContext();
      await context.resume();
      const destination = context.createMediaStreamDestination();
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(destination);
      // A microphone never stops sending; without this the stream goes quiet after the buffer and
      // the last chunk holds no audio at all.
      const hold = context.createConstantSource();
      hold.offset.value = 0;
      hold.connect(destination);
      hold.start();
      const chunks = [];
      const recorder = new MediaRecorder(destination.stream, { mimeType: 'audio/webm; codecs=opus', audioBitsPerSecond: 32000 });
      recorder.ondataavailable = (e) => {
        if (e.data.size > 0) chunks.push(e.data);
      };
      recorder.start();
      source.start();
      // Whole cycles only, so no chunk is a sliver the decoder cannot read.
      const cycles = Math.ceil((buffer.duration * 1000 + 50) / cycleMs);
      for (let c = 1; c <= cycles; c++) {
        await new Promise((r) => setTimeout(r, cycleMs));
        recorder.stop();
        if (c < cycles) recorder.start();
      }
      await new Promise((resolve) => recorder.addEventListener('stop', resolve, { once: true }));
      await context.close();
      return chunks;
    };

    w.__floatsToBase64 = (samples) => {
      const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };

    // Speech (16-bit words at 8 kHz) through the transmit path, its packets through the receive
    // path of another key, and what reached the queue joined up. The chunks are WAV files of
    // 300 ms, or, with `recorder`, real recorder chunks recorded in real time; then `sent` is what
    // the transmit path got: the chunks decoded and joined.
    w.__p25RoundTrip = async (words, { recorder = false } = {}) => {
      const engine = w.__engine ?? (await w.__makeP25Engine());
      const speech = Float32Array.from(words, (v) => v / 32768);
      let chunks = [];
      if (recorder) {
        const context = new w.__RealAudioContext();
        const buffer = context.createBuffer(1, speech.length, 8000);
        buffer.getChannelData(0).set(speech);
        chunks = await w.__recordChunks(buffer);
        await context.close();
      } else {
        for (let at = 0; at < speech.length; at += 2400) chunks.push(w.__wav(speech.subarray(at, at + 2400), 8000));
      }
      const join = (parts) => {
        const all = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
        let at = 0;
        for (const p of parts) all.set(p, (at += p.length) - p.length);
        return all;
      };
      const sent = [];
      const convertMs = [];
      const packets = [];
      for (const chunk of chunks) {
        if (recorder) sent.push((await engine.audioContext.decodeAudioData(await chunk.arrayBuffer())).getChannelData(0));
        const t0 = performance.now();
        const payload = await engine.processRecordingChunk(chunk);
        convertMs.push(performance.now() - t0);
        if (payload?.encoding === 'imbe') packets.push(payload.data);
      }
      engine.stopRecording();
      const tail = await engine.flushP25();
      if (tail) packets.push(tail.data);
      const before = w.__queued.length;
      for (const packet of packets) engine.playAudio('voice_roundtrip', packet, 'imbe');
      await w.__until(() => w.__queued.length - before === packets.length, 60000);
      const output = join(w.__queued.slice(before).map((q) => q.samples));
      return {
        chunks: chunks.length,
        packets: packets.length,
        convertMs,
        rate: engine.audioContext.sampleRate,
        output: w.__floatsToBase64(output),
        lengths: w.__queued.slice(before).map((q) => q.samples.length),
        sent: recorder ? w.__floatsToBase64(join(sent)) : null,
      };
    };

    // With `capture` the decoded voice is taken at the queue's entry into `__queued` and goes no
    // further; with `play` it is also noted there and then played by the engine's own queues.
    w.__makeP25Engine = async ({ p25Enabled = true, capture = true, play = false } = {}) => {
      const engine = new w.__audio.AudioManager();
      await w.__until(() => engine.fxInputGain);
      engine.setRadioFxConfig({ p25Enabled });
      w.__own = {};
      // The engine's own members as the path wraps them: each call is noted and passed on; the
      // recorder path answers with a marked payload, so a fallback shows in the result.
      for (const name of ['processRecordingChunk', 'stopRecording', 'playAudio', 'stopAudio', 'stopAllAudio']) {
        const real = engine[name].bind(engine);
        w.__own[name] = [];
        engine[name] = (...args) => {
          w.__own[name].push(args);
          return name === 'processRecordingChunk' ? Promise.resolve({ data: 'RECORDER', encoding: 'opus' }) : real(...args);
        };
      }
      w.__audio.patchAudioManagerForP25(engine);
      w.__queued = [];
      if (capture || play) {
        const queue = engine.queueDecodedVoiceBuffer.bind(engine);
        engine.queueDecodedVoiceBuffer = (key, buffer) => {
          w.__queued.push({ key, samples: buffer.getChannelData(0).slice(), rate: buffer.sampleRate });
          if (play) queue(key, buffer);
        };
      }
      w.__engine = engine;
      return engine;
    };
  });
}
