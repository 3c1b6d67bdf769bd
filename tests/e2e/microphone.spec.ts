// The microphone in Chromium, fed from a speech-like WAV file through the fake capture device:
// whole recorder chunks that decode alone, their lengths and type, the idle release, device loss
// and changes, and recorded chunks heard on another console.
import { expect, test } from './fixtures';
import { rmsPerBlock } from './audioAnalysis';
import { between, firstIndex, lastIndex, max } from './windows.mjs';
import { recorderCycleFaults } from './recorderCycle.mjs';
import { harnessLogin } from './harness/drive';
import { micLab, microphoneLaunchOptions } from './microphoneLab';
import { playbackLab, playbackOutput, sourcesStarted } from './playbackLab';
// @ts-expect-error plain ESM module without type declarations
import { relayVoice } from '../dispatch-server/voiceFeed.mjs';

test.describe.configure({ mode: 'parallel' });
test.use({ launchOptions: microphoneLaunchOptions('--use-fake-ui-for-media-stream') });

/** The entry in the middle of `values` sorted (the upper of the two middle ones of an even count); throws on none. */
const middleOf = (values: number[], what: string) => between([...values].sort((a, b) => a - b), Math.floor(values.length / 2), Math.floor(values.length / 2) + 1, what)[0];

interface Recorded {
  at: number;
  bytes: number;
  head: string;
  duration: number | string;
  rms: number;
}

test('a 2 s transmission gives about 7 WebM/Opus chunks of about 300 ms, each decoding alone, the last after the stop', async ({ page, dispatch }) => {
  const lab = await micLab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    const micReady = await engine.setupMicrophone();
    const streamReady = await engine.ensureMicStream();
    const chunks: Array<{ at: number; blob: Blob }> = [];
    const t0 = performance.now();
    // When the recorder was started and restarted, on the wall clock (a busy page runs a restart
    // late) and on the clock of the context that renders what it records.
    const runs: number[] = [];
    const audioRuns: number[] = [];
    const start = MediaRecorder.prototype.start;
    MediaRecorder.prototype.start = function (this: MediaRecorder, ...args: Parameters<typeof start>) {
      runs.push(performance.now() - t0);
      audioRuns.push(engine.toneAudioContext.currentTime);
      return start.apply(this, args);
    };
    const started = engine.startRecording((blob: Blob) => chunks.push({ at: performance.now() - t0, blob }));
    const mimeType = engine.recording.mediaRecorder.mimeType as string;
    await w.__sleep(1900);
    await w.__stopClearOfRestart(() => chunks.length);
    const stoppedAt = performance.now() - t0;
    await w.__until(() => chunks.length > 0 && chunks[chunks.length - 1].at > stoppedAt);
    await w.__sleep(100);
    // Each chunk on a context of its own: nothing carries over from one chunk to the next.
    const recorded = [];
    for (const { at, blob } of chunks) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const head = [...bytes.slice(0, 4)].map((b) => b.toString(16).padStart(2, '0')).join('');
      const decoder = new OfflineAudioContext(1, 1, 48000);
      try {
        const audio = await decoder.decodeAudioData(bytes.buffer.slice(0));
        const x = audio.getChannelData(0);
        recorded.push({ at, bytes: bytes.length, head, duration: audio.duration, rms: Math.sqrt(x.reduce((s, v) => s + v * v, 0) / x.length) });
      } catch (err) {
        recorded.push({ at, bytes: bytes.length, head, duration: String(err), rms: 0 });
      }
    }
    const payload = await engine.processRecordingChunk(chunks[0].blob);
    const first = new Uint8Array(await chunks[0].blob.arrayBuffer());
    const sameBytes = atob(payload.data).length === first.length && [...atob(payload.data)].every((c, i) => c.charCodeAt(0) === first[i]);
    return { micReady, streamReady, started, mimeType, stoppedAt, runs, audioRuns, recorded, encoding: payload.encoding, sameBytes, errors: w.__micErrors };
  });
  const { recorded } = result as { recorded: Recorded[] } & typeof result;
  expect([result.micReady, result.streamReady, result.started]).toEqual([true, true, true]);
  // The first of the preferred types, which Chromium records.
  expect(result.mimeType).toBe('audio/webm; codecs=opus');
  expect(recorded.length, `${recorded.length} chunks of ${result.runs.length} recorder runs`).toBe(result.runs.length);
  expect(recorded.length).toBeLessThanOrEqual(8);
  for (const [i, chunk] of recorded.entries()) {
    expect(chunk.head, `chunk ${i} is a whole WebM file`).toBe('1a45dfa3');
    expect(typeof chunk.duration, `chunk ${i} decodes: ${chunk.duration}`).toBe('number');
  }
  // Speech has pauses, so a chunk may be quiet, but most carry the voice through the chain.
  const levels = recorded.map((c) => c.rms);
  expect(middleOf(levels, 'chunk levels'), `chunk levels ${levels}`).toBeGreaterThan(0.005);
  const lengths = recorded.map((c) => `${Math.round((c.duration as number) * 1000)} ms at ${Math.round(c.at)} ms`).join(', ');
  // About 300 ms each, as the cycle's runs and the audio rendered in them say.
  expect(recorderCycleFaults({ lengths: recorded.map((c) => c.duration as number), wallStarts: result.runs, audioStarts: result.audioRuns }), lengths).toEqual([]);
  const last = recorded[recorded.length - 1];
  expect(last.at, `stopped at ${Math.round(result.stoppedAt)} ms: ${lengths}`).toBeGreaterThan(result.stoppedAt);
  expect(last.duration as number, lengths).toBeLessThan(0.5);
  expect([result.encoding, result.sameBytes]).toEqual(['opus', true]);
  expect(result.errors).toEqual([]);
  expect(lab.logs).toContain('[mic] Permission state: granted');
  expect(lab.logs).not.toContain('[mic] No preferred MIME type supported, falling back to browser default');
});

test('with no preferred type supported the recorder takes the browser default, says so, and its chunks still decode to the speech', async ({ page, dispatch }) => {
  const lab = await micLab(page, dispatch);
  const result = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    await engine.ensureMicStream();
    MediaRecorder.isTypeSupported = () => false;
    const chunks: Blob[] = [];
    engine.startRecording((blob: Blob) => chunks.push(blob));
    await w.__sleep(1200);
    await w.__stopClearOfRestart(() => chunks.length);
    await w.__until(() => chunks.length >= 5);
    await w.__sleep(100);
    const decoded = [];
    for (const chunk of chunks) {
      const audio = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(await chunk.arrayBuffer());
      const x = audio.getChannelData(0);
      decoded.push({ duration: audio.duration, rms: Math.sqrt(x.reduce((sum, v) => sum + v * v, 0) / x.length) });
    }
    return { type: chunks[0].type, decoded };
  });
  expect(lab.logs).toContain('[mic] No preferred MIME type supported, falling back to browser default');
  expect(result.type).toMatch(/^audio\//);
  expect(result.decoded[0].duration).toBeGreaterThan(0.04);
  // Speech has pauses, so one chunk may be quiet; a recorder of silence leaves every chunk so.
  const levels = result.decoded.map((c) => c.rms);
  expect(max(levels, 'chunk levels'), `chunk levels ${levels}`).toBeGreaterThan(0.005);
});

test.describe('with a fake clock', () => {
  test.beforeEach(async ({ page }) => {
    // Time flows as usual; the test jumps it forward where the engine waits long.
    await page.clock.install();
  });

  test('the stream is released 30 s after the last transmission, and the next one opens it again', async ({ page, dispatch }) => {
    await micLab(page, dispatch);
    const states = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = w.__engine;
      await engine.ensureMicStream();
      engine.startRecording(() => {});
      await w.__sleep(400);
      engine.stopRecording();
      w.__firstTrack = engine.recording.stream.getAudioTracks()[0];
      return { ready: engine.micStreamReady, live: w.__liveTrack() };
    });
    expect(states).toEqual({ ready: true, live: true });
    await page.clock.fastForward(29000);
    expect(await page.evaluate(() => (window as any).__engine.micStreamReady)).toBe(true);
    await page.clock.fastForward(1100);
    const after = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const released = { ready: w.__engine.micStreamReady, track: w.__firstTrack.readyState };
      const again = await w.__engine.ensureMicStream();
      return { released, again, live: w.__liveTrack(), newTrack: w.__engine.recording.stream.getAudioTracks()[0] !== w.__firstTrack };
    });
    expect(after).toEqual({ released: { ready: false, track: 'ended' }, again: true, live: true, newTrack: true });
  });

  test('a press released before a slow microphone opened lets the stream go 30 s after the release', async ({ page, openHarness }) => {
    await openHarness();
    await harnessLogin(page, '2L-321');
    await page.waitForFunction(() => window.vp.state.currentChannel === '154.755' && window.vp.audioEngine()?.fxInputGain);
    await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      // The device takes 1.5 s to open.
      const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      navigator.mediaDevices.getUserMedia = async (constraints) => {
        const stream = await open(constraints);
        await new Promise((r) => setTimeout(r, 1500));
        return stream;
      };
      const engine = window.vp.audioEngine()!;
      w.__opened = new Promise<void>((resolve) => {
        const check = () => (engine.recording.stream ? resolve() : setTimeout(check, 20));
        check();
      });
      window.vp.startPtt();
      await new Promise((r) => setTimeout(r, 200));
      window.vp.stopPtt();
    });
    const releasedAt = Date.now();
    await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      await w.__opened;
      w.__track = window.vp.audioEngine()!.recording.stream.getAudioTracks()[0];
    });
    const track = () => page.evaluate(() => (window as unknown as { __track: MediaStreamTrack }).__track.readyState);
    expect(await track()).toBe('live');
    // The release falls due 30 s after the recorder stopped, 350 ms after the key went up.
    await page.clock.fastForward(29000 - (Date.now() - releasedAt));
    expect(await track()).toBe('live');
    await page.clock.fastForward(1500);
    await expect.poll(track).toBe('ended');
    expect(await page.evaluate(() => window.vp.audioEngine()!.micStreamReady)).toBe(false);
  });

  test('a lost device is reported, and the microphone is opened again 2 s later', async ({ page, dispatch }) => {
    const lab = await micLab(page, dispatch);
    const lost = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = w.__engine;
      await engine.ensureMicStream();
      w.__firstTrack = engine.recording.stream.getAudioTracks()[0];
      // What the platform does when the device is unplugged.
      w.__firstTrack.stop();
      w.__firstTrack.dispatchEvent(new Event('ended'));
      return { ready: engine.micStreamReady, errors: w.__micErrors };
    });
    expect(lost).toEqual({
      ready: false,
      errors: [{
        error: 'Microphone disconnected',
        message: 'Your microphone was disconnected. Please reconnect it and re-open the radio to restore microphone access.',
        fullError: 'MediaStreamTrack ended event fired',
      }],
    });
    expect(lab.logs).toContain('[mic] Audio track ended unexpectedly (device may have been disconnected)');
    await page.clock.fastForward(2100);
    await page.waitForFunction(() => (window as any).__engine.micStreamReady);
    expect(await page.evaluate(() => (window as any).__liveTrack())).toBe(true);
  });
});

test.describe('device changes', () => {
  test('list every input, and open the microphone when none is held', async ({ page, dispatch }) => {
    const lab = await micLab(page, dispatch);
    const result = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = w.__engine;
      const lists: unknown[] = [];
      engine.onMicrophonesAvailable = (list: unknown) => lists.push(list);
      await engine.setupMicrophone();
      navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
      await w.__until(() => engine.micStreamReady);
      return { lists, live: w.__liveTrack() };
    });
    const labels = (result.lists as Array<Array<{ deviceId: string; label: string }>>).map((l) => l.map((m) => m.label));
    expect(labels).toEqual([
      ['Fake Default Audio Input', 'Fake Audio Input 1', 'Fake Audio Input 2'],
      ['Fake Default Audio Input', 'Fake Audio Input 1', 'Fake Audio Input 2'],
    ]);
    expect((result.lists as Array<Array<{ deviceId: string }>>)[0][0].deviceId).toBe('default');
    expect(result.live).toBe(true);
    expect(lab.logs).toContain('[mic] Active track dead after device change, re-acquiring...');
  });

  test('a track that died during a transmission is replaced when it ends, and the new one is let go 30 s after', async ({ page, dispatch }) => {
    const lab = await micLab(page, dispatch);
    const result = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const engine = w.__engine;
      await engine.setupMicrophone();
      await engine.ensureMicStream();
      const chunks: Blob[] = [];
      engine.startRecording((blob: Blob) => chunks.push(blob));
      const dead = engine.recording.stream.getAudioTracks()[0];
      // Stopped without an end event: only the device change finds it dead.
      dead.stop();
      navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
      await w.__sleep(200);
      const deferred = { pending: engine._pendingDeviceSwitch, sameTrack: engine.recording.stream.getAudioTracks()[0] === dead };
      engine.stopRecording();
      await w.__until(() => w.__liveTrack());
      const dueIn = engine._idleReleaseDue - Date.now();
      return { deferred, replaced: engine.recording.stream.getAudioTracks()[0] !== dead, armed: engine._idleReleaseTimer !== null, dueSoon: dueIn > 25000 && dueIn <= 30000 };
    });
    expect(lab.logs).toContain('[mic] Active track dead mid-TX — re-acquire deferred to stopRecording');
    expect(result).toEqual({ deferred: { pending: '', sameTrack: true }, replaced: true, armed: true, dueSoon: true });
  });
});

test('chunks recorded on one console are heard on another, each on its own', async ({ page, dispatch, context }) => {
  await micLab(page, dispatch);
  const recording = await page.evaluate(async () => {
    const w = window as unknown as Record<string, any>;
    const engine = w.__engine;
    await engine.ensureMicStream();
    const chunks: Blob[] = [];
    const startedAt = performance.now();
    engine.startRecording((blob: Blob) => chunks.push(blob));
    await w.__sleep(1400);
    await w.__stopClearOfRestart(() => chunks.length);
    const seconds = (performance.now() - startedAt) / 1000;
    await w.__until(() => chunks.length >= 5);
    await w.__sleep(100);
    return { seconds, payloads: await Promise.all(chunks.map((c) => engine.processRecordingChunk(c))) };
  });
  // What the server hands on: the payload with the sender's id.
  const messages = recording.payloads.map((p: { data: string; encoding: string }) => relayVoice(-4, { ...p, frequency: '154.755' }).message);

  const listener = await context.newPage();
  const lab = await playbackLab(listener, dispatch, { effects: true });
  const sentAt = await listener.evaluate(async (messages) => {
    const w = window as unknown as Record<string, any>;
    const at = w.__now();
    for (const m of messages) w.__engine.playAudio('voice_' + m.serverId, m.data, m.encoding);
    return at;
  }, messages);
  // Where the chunks play is taken from the sources the listener started: what the output carries
  // at the edges depends on where the speech pauses.
  const starts = await sourcesStarted(listener, messages.length);
  const lastSeconds = await listener.evaluate(async (data: string) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    return (await new OfflineAudioContext(1, 1, 48000).decodeAudioData(bytes.buffer)).duration;
  }, messages[messages.length - 1].data);
  const playedTo = starts[starts.length - 1] + lastSeconds;
  const { samples, rate } = await playbackOutput(listener, sentAt, playedTo + 0.3);
  const levels = rmsPerBlock(samples, Math.round(rate * 0.05));
  const first = firstIndex(levels, (l) => l > 0.003, 'blocks heard at the listener');
  const last = lastIndex(levels, (l) => l > 0.003, 'blocks heard at the listener');
  // About 1.5 s of speech (a busy page sleeps longer) after the jitter delay, heard where it was
  // played: every chunk once, none twice.
  const played = playedTo - starts[0];
  expect(await listener.evaluate(() => (window as unknown as { __sourceStarts: number[] }).__sourceStarts), 'one playback a chunk').toHaveLength(messages.length);
  expect(played, `${played} s played of ${recording.seconds} s recorded`).toBeGreaterThan(recording.seconds - 0.4);
  expect(played, `${played} s played of ${recording.seconds} s recorded`).toBeLessThan(recording.seconds + 0.3);
  expect(first * 0.05).toBeGreaterThan(0.05);
  expect(sentAt + first * 0.05, 'nothing heard before the first chunk').toBeGreaterThan(starts[0] - 0.05);
  expect(sentAt + last * 0.05, 'nothing heard after the last chunk').toBeLessThan(playedTo + 0.1);
  expect(lab.logs.filter((l) => l.startsWith('[audio] Dropping voice chunk'))).toEqual([]);
  expect(lab.pageErrors).toEqual([]);
});
