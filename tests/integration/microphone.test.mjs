// The microphone inside the real program under Xvfb: its web engine takes the page's microphone
// request through the program's own media permission switch, with a fake capture device that
// plays a speech-like WAV file, and the engine records whole WebM/Opus chunks that decode alone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  buildDir, CdpPage, closeMainWindowAndWait, programPath, removeDir, startHost, startXvfb, tempDir,
} from './lib/host-harness.mjs';
import { speechWav } from '../dispatch-server/voiceFeed.mjs';
import { recorderCycleFaults } from '../e2e/recorderCycle.mjs';

const READY = 'Global PTT monitoring initialized';

let xvfb;
const dirs = [];

before(async () => {
  assert.ok(existsSync(programPath), `build the program first: ${programPath}`);
  xvfb = await startXvfb();
});

after(async () => {
  await xvfb?.stop();
  dirs.forEach(removeDir);
});

function audioModulePath() {
  const file = readdirSync(path.join(buildDir, 'dist', 'assets')).find((f) => /^audio-[\w-]+\.js$/.test(f));
  assert.ok(file, 'the built console has its audio engine module');
  return `/assets/${file}`;
}

// Runs in the program's page: one engine, a 1 s transmission, every chunk decoded on its own.
const recordInPage = (modulePath) => `(async () => {
  const { AudioManager } = await import(${JSON.stringify(modulePath)});
  const engine = new AudioManager();
  const errors = [];
  engine.onMicrophoneError = (e) => errors.push(e.error + ': ' + e.fullError);
  await new Promise((r) => setTimeout(r, 300));
  const micReady = await engine.setupMicrophone();
  const streamReady = await engine.ensureMicStream();
  const chunks = [];
  // Each recorder start on the wall clock and on the clock of the context that renders what it records.
  const wallStarts = [];
  const audioStarts = [];
  const start = MediaRecorder.prototype.start;
  MediaRecorder.prototype.start = function (...args) {
    wallStarts.push(performance.now());
    audioStarts.push(engine.toneAudioContext.currentTime);
    return start.apply(this, args);
  };
  const chunkTimes = [];
  const started = engine.startRecording((blob) => { chunks.push(blob); chunkTimes.push(performance.now()); });
  const mimeType = engine.recording.mediaRecorder ? engine.recording.mediaRecorder.mimeType : null;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  await sleep(900);
  // The recorder loses what is still on its way to its encoder when it stops: 40 ms here when idle,
  // over 100 ms when loaded, and a stop that leaves it no audio hands over no chunk. So the stop
  // waits until 200 ms have gone with no chunk coming (each comes just after a restart), and then
  // the stop's own chunk is awaited.
  const waitFrom = performance.now();
  const quietFor = () => performance.now() - Math.max(waitFrom, chunkTimes.length ? chunkTimes[chunkTimes.length - 1] : 0);
  for (let i = 0; i < 100 && quietFor() < 200; i++) await sleep(10);
  engine.stopRecording();
  for (let i = 0; i < 100 && chunks.length < wallStarts.length; i++) await sleep(20);
  await sleep(100);
  const decoded = [];
  for (const blob of chunks) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const head = Array.from(bytes.slice(0, 4), (b) => b.toString(16).padStart(2, '0')).join('');
    try {
      const audio = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(bytes.buffer.slice(0));
      const x = audio.getChannelData(0);
      let sum = 0;
      for (const v of x) sum += v * v;
      decoded.push({ head, bytes: bytes.length, duration: audio.duration, rms: Math.sqrt(sum / x.length) });
    } catch (err) {
      decoded.push({ head, bytes: bytes.length, error: String(err) });
    }
  }
  const payload = chunks.length ? await engine.processRecordingChunk(chunks[0]) : null;
  engine.dispose();
  return { micReady, streamReady, started, mimeType, decoded, wallStarts, audioStarts, encoding: payload && payload.encoding, errors };
})()`;

describe('the microphone in the program', () => {
  test('opens on request and yields WebM/Opus chunks that decode one by one', async () => {
    const dataHome = tempDir('vp-mic-');
    dirs.push(dataHome);
    const speech = path.join(dataHome, 'speech.wav');
    writeFileSync(speech, speechWav({ seconds: 4 }));
    // The fake device switches only; the program adds its own permission switch to them.
    const host = await startHost({
      display: xvfb.display,
      dataHome,
      env: { QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${speech}` },
    });
    let page;
    try {
      await host.waitForLine(READY);
      page = await CdpPage.connect(host.debugPort);
      await page.waitFor('document.readyState === "complete"');
      const result = await page.evaluate(recordInPage(audioModulePath()));
      assert.deepEqual([result.micReady, result.streamReady, result.started], [true, true, true], JSON.stringify(result.errors));
      assert.equal(result.mimeType, 'audio/webm; codecs=opus');
      assert.ok(result.decoded.length >= 3 && result.decoded.length <= 5, `${result.decoded.length} chunks in 1 s`);
      for (const [i, chunk] of result.decoded.entries()) {
        assert.equal(chunk.head, '1a45dfa3', `chunk ${i} is a whole WebM file`);
        assert.equal(chunk.error, undefined, `chunk ${i} decodes alone`);
        // A busy page may run a restart of the 300 ms cycle late, which makes that chunk longer.
        assert.ok(chunk.duration > 0.04 && chunk.duration < 0.5, `chunk ${i} lasts ${chunk.duration} s`);
      }
      // About 300 ms each, as the cycle's runs and the audio rendered in them say.
      const { wallStarts, audioStarts } = result;
      assert.deepEqual(recorderCycleFaults({ lengths: result.decoded.map((c) => c.duration), wallStarts, audioStarts }), []);
      // Speech has pauses, so a chunk may be quiet, but most carry the voice.
      const levels = result.decoded.map((c) => c.rms).sort((a, b) => a - b);
      assert.ok(levels[Math.floor(levels.length / 2)] > 0.005, `chunk levels ${levels}`);
      assert.equal(result.encoding, 'opus');
      assert.deepEqual(result.errors, []);
    } finally {
      await closeMainWindowAndWait(xvfb.display, { host, page });
    }
  });
});
