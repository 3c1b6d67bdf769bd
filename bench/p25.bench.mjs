// The P25 voice path in Chromium with the real vocoder module, on running audio contexts:
// (1) transmit-side conversion time per 300 ms recorder chunk and receive-side decode time per
// packet, as shares of real time; (2) speech quality with the vocoder's quality tool, beside the
// codec alone; (3) 15 speakers at once for 60 s, decoded and played through the voice queues: CPU
// share over the first and the last 10 s, heap at the start and the end.
// Prints figures, asserts nothing.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { audioModuleFile, blankPage, launchBenchBrowser } from './benchBrowser.mjs';
import { speechPackets } from '../tests/dispatch-server/imbeVoice.mjs';
import { wavFile } from '../tests/dispatch-server/wav.mjs';
import { installP25Helpers, recordingContextScript, voiceStartsScript } from '../tests/e2e/p25Helpers.mjs';
import { alignChunks, codecOnly, describe, floatsFromBase64, measure, qualityTool, speechWords, wordsAt8k } from '../tests/e2e/p25Quality.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const buildDir = process.env.VP_BUILD_DIR ?? path.join(repoRoot, process.argv[2] ?? 'build');
const distDir = path.join(buildDir, 'dist');
const RECORDED_SECONDS = 10;
const SPEAKERS = 15;
const CROWD_SECONDS = 60;
const PACKET_MS = 300;
// CPU is measured over this long at the start and at the end of the crowd.
const WINDOW_S = 10;

const moduleFile = audioModuleFile(distDir);
if (!moduleFile || !existsSync(path.join(distDir, 'imbe_vocoder.wasm')) || !existsSync(qualityTool)) {
  console.log(`P25 bench: no audio module, vocoder module or quality tool under ${buildDir}, skipped`);
  process.exit(0);
}

const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
const browser = await launchBenchBrowser();

async function labPage() {
  const page = await blankPage(browser, server.url, recordingContextScript);
  await page.evaluate(async (modulePath) => {
    window.__audio = await import(modulePath);
  }, `/assets/${moduleFile}`);
  await installP25Helpers(page);
  return page;
}

/** The test speech as a stand-in player's radio sends it. */
const playerPackets = () => speechPackets(wavFile(Float32Array.from(speechWords(), (v) => v / 32768), 8000));

const sorted = (values) => [...values].sort((a, b) => a - b);
const pick = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))];
function timing(label, values, realMs) {
  const f = (ms) => `${ms.toFixed(2).padStart(7)} ms (${((ms / realMs) * 100).toFixed(2)} %)`;
  console.log(`  ${label.padEnd(40)} median ${f(pick(values, 0.5))}  p95 ${f(pick(values, 0.95))}  worst ${f(Math.max(...values))}  of ${realMs} ms, ${values.length} samples`);
}
/** The round trip's output cut into its packets, each placed in the input on its own, measured against the input so placed. */
function alignedPerPacket(input, trip) {
  const output = floatsFromBase64(trip.output);
  const packets = [];
  trip.lengths.reduce((at, n) => (packets.push(wordsAt8k(output.subarray(at, at + n), trip.rate)), at + n), 0);
  const { matched } = alignChunks(input, packets);
  const joined = new Float32Array(matched.length);
  packets.reduce((at, p) => (joined.set(Float32Array.from(p, (v) => v / 32768), at), at + p.length), 0);
  return measure(matched, joined, 8000);
}
const quality = (label, figures) => console.log(`  ${label.padEnd(52)} ${describe(figures)}`);

async function conversionAndQuality() {
  const speech = speechWords();
  const page = await labPage();
  try {
    const wavTrip = await page.evaluate((words) => window.__p25RoundTrip(words), Array.from(speech));
    // Decode time of the same packets on a fresh speaker's decoder.
    const decodeMs = await page.evaluate(async (words) => {
      const engine = window.__engine;
      engine.stopRecording();
      const packets = [];
      for (let at = 0; at < words.length; at += 2400) {
        const payload = await engine.processRecordingChunk(window.__wav(Float32Array.from(words.slice(at, at + 2400), (v) => v / 32768), 8000));
        if (payload) packets.push(payload.data);
      }
      engine.stopRecording();
      await engine.flushP25();
      const times = [];
      for (const packet of packets) {
        const t0 = performance.now();
        await engine._p25DecoderPool.decode('voice_timing', packet);
        times.push(performance.now() - t0);
      }
      return times;
    }, Array.from(speech));
    const recorded = speech.subarray(0, RECORDED_SECONDS * 8000);
    const recorderTrip = await page.evaluate((words) => window.__p25RoundTrip(words, { recorder: true }), Array.from(recorded));

    console.log(`conversion in the page (${wavTrip.rate} Hz playback context), as a share of the 300 ms a chunk or packet lasts`);
    timing('transmit, 300 ms WAV chunk', wavTrip.convertMs, PACKET_MS);
    timing('transmit, 300 ms recorder chunk (WebM)', recorderTrip.convertMs, PACKET_MS);
    timing('receive, packet of 15 frames', decodeMs, PACKET_MS);

    const codec = codecOnly();
    const sent = floatsFromBase64(recorderTrip.sent);
    console.log('speech quality (bench/imbe_quality; delay in 8 kHz samples, negative: the output leads)');
    quality('codec alone, encoder + decoder, all speech', codec);
    quality(`page path, 300 ms WAV chunks, ${(speech.length / 8000).toFixed(1)} s`, measure(speech, floatsFromBase64(wavTrip.output), wavTrip.rate));
    // The recorder's restarts lose a little sound each, so its chunks drift against the input and
    // one delay cannot align them over many seconds: the path is measured against what the
    // recorder delivered, the recorder against the input only over its first two seconds.
    const sentWords = wordsAt8k(sent, recorderTrip.rate);
    quality(`page path, recorder chunks, ${RECORDED_SECONDS} s, against the chunks`, measure(sentWords, floatsFromBase64(recorderTrip.output), recorderTrip.rate));
    quality('  the recorder chunks, first 2 s, against the input', measure(recorded.subarray(0, 16000), sent.subarray(0, 2 * recorderTrip.rate), recorderTrip.rate));
    quality(`page path, recorder chunks, ${RECORDED_SECONDS} s, against the input, aligned per packet`, alignedPerPacket(recorded, recorderTrip));
    const delivered = sent.length / recorderTrip.rate;
    console.log(`  (the recorder delivered ${delivered.toFixed(2)} s in ${recorderTrip.chunks} chunks of 300 ms cycles: ${(((recorderTrip.chunks * 0.3 - delivered) / recorderTrip.chunks) * 1000).toFixed(1)} ms lost a restart)`);

    const packets = await playerPackets();
    const played = await page.evaluate(async (packets) => {
      const w = window;
      w.__queued = [];
      for (const packet of packets) w.__engine.playAudio('voice_player', packet, 'imbe');
      await w.__until(() => w.__queued.length === packets.length, 60000);
      const all = new Float32Array(w.__queued.reduce((n, q) => n + q.samples.length, 0));
      w.__queued.reduce((at, q) => (all.set(q.samples, at), at + q.samples.length), 0);
      return { output: w.__floatsToBase64(all), rate: w.__queued[0].rate };
    }, packets);
    quality("stand-in player's speech played by the console", measure(speech, floatsFromBase64(played.output), played.rate));
  } finally {
    await page.close();
  }
}

async function crowd() {
  const packets = await playerPackets();
  const page = await labPage();
  const cdp = await page.context().newCDPSession(page);
  const browserCdp = await browser.newBrowserCDPSession();
  try {
    await page.evaluate(voiceStartsScript);
    await page.evaluate(async () => {
      // The engine's own queues play what is decoded, on a running context; each chunk's start is noted.
      const engine = await window.__makeP25Engine({ capture: false });
      window.__noteDecodedVoice(engine);
      await engine.resumeAudioContext();
    });
    await cdp.send('Performance.enable');
    const load = async () => {
      const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      const processes = (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo;
      return { at: performance.now(), task: metrics.TaskDuration, processes };
    };
    const memory = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      const wasm = await page.evaluate(() => window.__engine._p25DecoderPool?._decoders.values().next().value?._imbe._m.HEAP16.buffer.byteLength ?? 0);
      return { heap, wasm };
    };
    // Every speaker sends a packet every 300 ms, the speakers spread over the period.
    const run = page.evaluate(async ({ packets, speakers, seconds, periodMs }) => {
      const engine = window.__engine;
      const end = performance.now() + seconds * 1000;
      let sent = 0;
      await Promise.all(Array.from({ length: speakers }, async (_, s) => {
        await new Promise((r) => setTimeout(r, (s * periodMs) / speakers));
        for (let k = s; performance.now() < end; k++) {
          const due = performance.now() + periodMs;
          engine.playAudio('voice_' + (s + 1), packets[k % packets.length], 'imbe');
          sent += 1;
          await new Promise((r) => setTimeout(r, Math.max(0, due - performance.now())));
        }
      }));
      // The last packets are still playing; the queues are read once they have drained.
      await new Promise((r) => setTimeout(r, 1000));
      const starts = window.__voiceStarts;
      const playing = [...engine.audioBuffers.values()].filter((b) => b.isPlaying).length;
      return { sent, decoders: engine._p25DecoderPool.size, queues: engine.audioBuffers.size, started: starts.length, playing,
        seconds: starts.reduce((n, s) => n + s.length / s.rate, 0) };
    }, { packets, speakers: SPEAKERS, seconds: CROWD_SECONDS, periodMs: PACKET_MS });
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    await sleep(2000);
    const memoryStart = await memory();
    const first = [await load()];
    await sleep(WINDOW_S * 1000);
    first.push(await load());
    await sleep((CROWD_SECONDS - 2 * WINDOW_S - 4) * 1000);
    const last = [await load()];
    await sleep(WINDOW_S * 1000);
    last.push(await load());
    const result = await run;
    const memoryEnd = await memory();

    const cpu = ([a, b], type) => {
      const wallS = (b.at - a.at) / 1000;
      const sum = (s) => s.processes.filter((p) => type === 'all' || p.type === type).reduce((n, p) => n + p.cpuTime, 0);
      return (((sum(b) - sum(a)) / wallS) * 100).toFixed(1) + ' %';
    };
    const busy = ([a, b]) => ((((b.task - a.task) * 1000) / (b.at - a.at)) * 100).toFixed(1) + ' %';
    const mb = (bytes) => (bytes / 1048576).toFixed(2) + ' MiB';
    console.log(`${SPEAKERS} speakers at once for ${CROWD_SECONDS} s, a packet of 15 frames every ${PACKET_MS} ms each (${result.sent} packets, ${result.decoders} decoders)`);
    console.log(`  played through the voice queues: ${result.started} decoded chunks started (${result.seconds.toFixed(1)} s of voice) on ${result.queues} queues; ${result.playing} still playing 1 s after the last packet`);
    for (const [label, span] of [[`first ${WINDOW_S} s`, first], [`last ${WINDOW_S} s`, last]]) {
      console.log(`  ${label.padEnd(10)} page main thread busy ${busy(span)} of the time; CPU of one core: page process ${cpu(span, 'renderer')}, all browser processes ${cpu(span, 'all')}`);
    }
    console.log(`  script heap used ${mb(memoryStart.heap.usedSize)} at the start, ${mb(memoryEnd.heap.usedSize)} at the end (after collection); vocoder module memory ${mb(memoryStart.wasm)} / ${mb(memoryEnd.wasm)}`);
  } finally {
    await page.close();
  }
}

try {
  await conversionAndQuality();
  await crowd();
} finally {
  await browser.close();
  await server.close();
}
