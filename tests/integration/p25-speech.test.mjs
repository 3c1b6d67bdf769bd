// Speech over the P25 path between two programs through the stand-in server, measured as the
// two-console browser test measures it: what the listening program played at its output during
// each decoded voice chunk, joined, against what the speaking program's microphone chain put out
// while it was keyed. The speaking program keeps its page's own policy, so its microphone tap's
// worklet must load from the page's origin; what the tap hands over is heard beside the path.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeWindow, programTestFrame } from './lib/host-harness.mjs';
import { launchSignedIn, talkingEndIndex, transmissionAt, until } from './lib/signed-in-console.mjs';
import { startOtherWindow, xdotool } from './lib/x11-tools.mjs';
import { startDispatchServer } from '../dispatch-server/server.mjs';
import { wavFile } from '../dispatch-server/wav.mjs';
import {
  alignChunks, codecOnly, describe as describeFigures, floatsFromBase64, heardAgainstSaid, joinWords, measure, placedInSpeech, speechWords, wordsAt8k,
} from '../e2e/p25Quality.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const MICROPHONE_SECONDS = 12;
const TALK_MS = 5000;
const WINDOW = 8000;

const speech = speechWords(MICROPHONE_SECONDS);
const otherSpeech = speechWords(2 * MICROPHONE_SECONDS).subarray(MICROPHONE_SECONDS * 8000);
const frames = (packet) => Buffer.from(packet, 'base64').readUInt32LE(0);

// Page side, speaking program: every block the P25 microphone tap's worklet hands over is kept in
// window.__micTap as well, with the tap's start and its last block on the wall and context clocks.
function keepMicTapBlocks() {
  const Node = window.AudioWorkletNode;
  window.__micTap = null;
  window.AudioWorkletNode = class extends Node {
    constructor(context, name, options) {
      super(context, name, options);
      if (name !== 'p25-mic-tap' || window.__micTap) return;
      const tap = { rate: context.sampleRate, started: [Date.now(), context.currentTime], last: null, stopped: null, ended: null, blocks: [] };
      window.__micTap = tap;
      const ask = this.port.postMessage.bind(this.port);
      this.port.postMessage = (message) => ((tap.stopped ??= Date.now()), ask(message));
      this.port.addEventListener('message', (e) => {
        if (e.data === 'end') tap.ended = Date.now();
        if (!(e.data instanceof Float32Array)) return;
        tap.blocks.push(e.data.slice());
        tap.last = [Date.now(), context.currentTime];
      });
    }
  };
}

// Page side, listening program (its outputs tapped): every buffer played once on a tapped context,
// in window.__voiceStarts ({ when, length, rate }: context time and frames). With the effects and
// transmission sounds off, only voice chunks play so.
function noteVoiceStarts() {
  window.__voiceStarts = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    if (this.buffer && !this.loop && window.__outputs.indexOf(this.context) === 0) {
      window.__voiceStarts.push({ when: Math.max(when, this.context.currentTime), length: this.buffer.length, rate: this.buffer.sampleRate });
    }
    return start.call(this, when, ...rest);
  };
}

const base64Of = `(x) => {
  const bytes = new Uint8Array(x.buffer, x.byteOffset, x.byteLength);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}`;

/** What the speaking program's tap handed over, joined: { rate, samples, seconds of the wall and context clocks it ran }, or null. */
async function microphoneTapOutput(page) {
  const tap = await page.evaluate(`(() => {
    const tap = window.__micTap;
    if (!tap || !tap.last) return null;
    const all = new Float32Array(tap.blocks.reduce((n, b) => n + b.length, 0));
    tap.blocks.reduce((at, b) => (all.set(b, at), at + b.length), 0);
    return { rate: tap.rate, samples: (${base64Of})(all), wall: (tap.last[0] - tap.started[0]) / 1000, clock: tap.last[1] - tap.started[1], answeredStopMs: tap.ended && tap.ended - tap.stopped };
  })()`);
  return tap && { ...tap, samples: floatsFromBase64(tap.samples) };
}

/** The listening program's output during each voice chunk it started, as 8 kHz words, and the starts. */
async function heardChunks(page) {
  const heard = await page.evaluate(`(async () => {
    const ctx = window.__outputs[0];
    const starts = window.__voiceStarts;
    const end = Math.max(...starts.map((s) => s.when + s.length / s.rate));
    // The capture hands blocks over about 21 ms after they were rendered.
    while (ctx.currentTime < end + 0.1) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 60));
    return { rate: ctx.sampleRate, starts, chunks: starts.map((s) => (${base64Of})(window.__tap.samples(ctx, s.when, s.when + s.length / s.rate))) };
  })()`);
  return { starts: heard.starts, chunks: heard.chunks.map((c) => wordsAt8k(floatsFromBase64(c), heard.rate)) };
}

/** Mean active-frame correlation of 1 s windows of `words`, each placed on its own in the speech file. */
function windowsAgainstFile(words) {
  const windows = [];
  for (let at = 0; at + WINDOW / 2 <= words.length; at += WINDOW) windows.push(words.subarray(at, Math.min(words.length, at + WINDOW)));
  if (windows.length === 0) throw new Error(`nothing to place in the speech file (${words.length} samples)`);
  const { placed } = alignChunks(speech, windows, { firstSearch: 1.5 * WINDOW, back: WINDOW / 2, ahead: WINDOW / 2 });
  const corr = windows
    .map((w, k) => measure(speech.subarray(placed[k].offset, placed[k].offset + w.length), Float32Array.from(w, (v) => v / 32768), 8000).corrActive)
    .filter(Number.isFinite);
  return `${(corr.reduce((a, b) => a + b, 0) / corr.length).toFixed(3)} (lowest ${Math.min(...corr).toFixed(3)}, ${windows.length} windows)`;
}

const frame = programTestFrame('vp-p25-speech-');
let standIn;
let speaker;
let listener;
let other;

describe('speech over the P25 path between two programs', () => {
  before(async () => {
    standIn = await startDispatchServer({ scenario: 'basic', port: 0 });
    // Effects off and no transmission sounds, so the listener's output holds the voice path alone.
    await fetch(`${standIn.url}/__control/set`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ radioFx: { p25Enabled: true, fxEnabled: false }, playTransmissionEffects: false, analogTransmissionEffects: false }),
    });
    const micWav = wavFile(Float32Array.from(speech, (v) => v / 32768), 8000);
    speaker = await launchSignedIn({
      display: frame.display, dataHome: frame.newDataHome(), standIn, micWav, tapOutputs: false, consolePrefix: '[P25]', pageScripts: [`(${keepMicTapBlocks})()`],
    });
    // The listener's push-to-talk is another key: the host's monitor is global.
    listener = await launchSignedIn({
      display: frame.display, dataHome: frame.newDataHome(), standIn, micTone: { freq: 440, ms: 1000, amplitude: 0 },
      callsign: '2L-320', ptt: { ptt_key: 'Y' }, consolePrefix: '[', pageScripts: [`(${noteVoiceStarts})()`],
    });
    other = await startOtherWindow(frame.display);
  });

  after(async () => {
    const apps = [speaker, listener].filter(Boolean);
    try {
      // Both main windows carry the same title: closed together, then each program must end well.
      if (apps.length > 0) await closeWindow(frame.display, 'Vellicor Panel');
      for (const { host } of apps) {
        const { code } = await host.waitForExit();
        assert.equal(code, 0, host.describe());
      }
    } finally {
      for (const { host } of apps) await host.kill();
      await other?.stop();
      await standIn?.close();
    }
  });

  test('what one program says is heard on the other, shaped like what was spoken', async () => {
    // As the browser test waits for its engines: a packet that comes before the path is on is
    // taken for a recorder chunk.
    const patched = (app) => app.consoleLines.some((l) => l.endsWith('[P25] AudioManager patched'));
    await until(() => patched(speaker) && patched(listener), 20000, 'both programs carry the P25 path');
    await other.focus();
    const pressedAt = Date.now();
    await xdotool(frame.display, 'keydown', 't');
    // A loaded machine may open the microphone late: the talk time counts from the first packet.
    await until(() => transmissionAt(standIn, speaker.socket, pressedAt).some((e) => e.event === 'voice'), 20000, 'a first voice packet');
    await sleep(TALK_MS);
    await xdotool(frame.display, 'keyup', 't');
    const sent = () => transmissionAt(standIn, speaker.socket, pressedAt);
    const sequence = () => sent().map((e) => (e.event === 'voice' ? frames(e.payload.data) : `talking ${e.payload}`)).join(' ');
    const voiceOf = (events) => events.filter((e) => e.event === 'voice' && frames(e.payload.data) > 0);
    // The tail follows the release; every packet with frames has then started playing.
    await until(() => {
      const events = sent();
      const end = talkingEndIndex(events);
      return end >= 0 && events.slice(end).some((e) => e.event === 'voice');
    }, 10000, 'the transmission and its tail reach the server');
    const started = () => listener.page.evaluate('window.__voiceStarts.length');
    try {
      await until(async () => (await started()) >= voiceOf(sent()).length, 15000);
    } catch {
      assert.fail(`${await started()} chunks started of ${voiceOf(sent()).length} voice packets; frames in order: ${sequence()}; its lines: ${listener.consoleLines.join(' | ')}`);
    }

    const voice = voiceOf(sent()).map((e) => e.payload);
    const heard = await heardChunks(listener.page);
    const heardSeconds = heard.chunks.reduce((n, c) => n + c.length, 0) / 8000;
    // Also what the figures were taken from, before anything may fail.
    const againstFile = `  heard in 1 s windows, each placed in the speech file: mean active correlation ${windowsAgainstFile(joinWords(heard.chunks))}`;
    console.log(againstFile);
    assert.deepEqual(new Set(voice.map((v) => `${v.encoding} on ${v.frequency}`)), new Set([`imbe on ${speaker.frequency}`]), 'no chunk fell back to the recorder payload');
    assert.deepEqual(speaker.consoleLines.filter((l) => /Microphone tap (unavailable|could not start)/.test(l)), [], speaker.host.describe());
    const tap = await microphoneTapOutput(speaker.page);
    assert.ok(tap, `no microphone tap ran in the speaking program; its [P25] lines: ${speaker.consoleLines.join(' | ')}`);
    const clocks = `the microphone's context rendered ${tap.clock.toFixed(2)} s in ${tap.wall.toFixed(2)} s of wall time; the tap answered its stop after ${tap.answeredStopMs} ms`;

    // Everything the tap captured goes out: only the start trim, the two discarded frames and less
    // than a frame left over are not sent. Each packet is played once, in full.
    const sentSeconds = voice.reduce((n, v) => n + frames(v.data), 0) * 0.02;
    const tapSeconds = tap.samples.length / tap.rate;
    assert.ok(tapSeconds - sentSeconds < 0.15 && sentSeconds - tapSeconds < 0.05, `${sentSeconds.toFixed(3)} s sent of ${tapSeconds.toFixed(3)} s captured; frames in order: ${sequence()}; ${clocks}`);
    assert.equal(heard.chunks.length, voice.length, 'one chunk played for each voice packet');
    assert.ok(Math.abs(heardSeconds - sentSeconds) < 0.05, `${heardSeconds.toFixed(3)} s heard of ${sentSeconds.toFixed(3)} s sent`);
    assert.ok(heardSeconds > (TALK_MS / 1000) * 0.6, `${heardSeconds} s heard for ${TALK_MS / 1000} s keyed`);

    const said = wordsAt8k(tap.samples, tap.rate);
    const verdict = heardAgainstSaid(said, heard.chunks, otherSpeech);
    const line = (label, f) => `${label.padEnd(34)} ${describeFigures(f)}`;
    const report = [
      line('codec alone (bench/imbe_quality)', codecOnly()),
      line('microphone chain against the file', placedInSpeech(speech, said)),
      line('heard on the other program', verdict.real),
      line('  against speech never played', verdict.otherSpeech),
      line('  noise with the heard envelope', verdict.garbled),
      `  ${sentSeconds.toFixed(3)} s sent of ${tapSeconds.toFixed(3)} s captured; ${heard.chunks.length} chunks over ${heardSeconds.toFixed(2)} s heard`,
      `  ${clocks}`,
      againstFile,
    ].join('\n');
    console.log(report);

    // In order, back to back: each chunk starts once the one before it has ended.
    heard.starts.slice(1).forEach((s, k) => {
      const before = heard.starts[k];
      assert.ok(s.when >= before.when + before.length / before.rate - 0.01, `chunk ${k + 1} starts at ${s.when} s, before the one before it ends\n${report}`);
    });
    assert.ok(verdict.followsSpeech, report);
    assert.deepEqual(verdict.sounds, { heard: true, otherSpeech: false }, report);
    // The other program decodes every packet it receives.
    assert.deepEqual(listener.consoleLines.filter((l) => /decode error|failed to unpack|Dropping voice chunk/.test(l)), []);
  });
});
