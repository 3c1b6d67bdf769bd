// The real program signed in at the stand-in dispatch server and joined on its first channel,
// with a fake microphone playing a sine tone and taps on the page's audio outputs, plus what the
// stand-in saw of one push-to-talk. Shared by the push-to-talk tests and benchmark.
//
//   const app = await launchSignedIn({ display, dataHome, standIn, micTone: { freq: 440, ms: 4000, amplitude: 0.3 } });
//   const marks = await outputMarks(app.page);
//   ... press and release ...
//   const bursts = await toneBursts(app.page, marks, [1000, 1500]);
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchHost } from './host-harness.mjs';
import { CAPTURE_PROCESSOR, installOutputCapture } from '../../e2e/outputCapture.mjs';
import { sineWav } from '../../dispatch-server/soundAssets.mjs';

const APP_ID = 'app.vellicor.panel';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const js = (value) => JSON.stringify(value);

export async function until(check, timeoutMs = 10000, what = String(check)) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`never true: ${what}`);
    await sleep(25);
  }
}

/** A settings.json in the data home, as the host stores it, so the console starts at the sign-in. */
export function plantHostSettings(dataHome, settings) {
  const folder = path.join(dataHome, APP_ID);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, 'settings.json'), JSON.stringify(settings));
}

// Page-side steps: the console's own controls, driven as a user would.
const typeInto = (selector, text) =>
  `(() => { const f = document.querySelector(${js(selector)}); if (!f) return false; f.focus(); f.value = ${js(text)};` +
  " f.dispatchEvent(new InputEvent('input', { bubbles: true })); return true; })()";
const clickButton = (name) =>
  `(() => { const b = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === ${js(name)});` +
  ' if (!b || b.disabled) return false; b.click(); return true; })()';

/** Fills in the console's sign-in dialog and presses "Access Dispatch". */
export async function signIn(page, { callsign = '2L-319', nac = '141' } = {}) {
  await page.waitFor(typeInto('input[name=callsign]', callsign));
  await page.evaluate(typeInto('input[name=nac]', nac));
  await page.waitFor(clickButton('Access Dispatch'));
}

// Every real-time audio context the page makes is tapped at its output and listed in
// window.__outputs, and every oscillator started is noted in window.__oscillators; the console's
// page policy would refuse the tap's worklet, so it is bypassed.
const tapScript = `(${installOutputCapture})(${js(CAPTURE_PROCESSOR)});
(() => {
  window.__oscillators = [];
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.__oscillators.push({ freq: this.frequency.value, wall: Date.now() });
    return start.apply(this, args);
  };
  const Tapped = window.AudioContext;
  window.__outputs = [];
  window.AudioContext = class extends Tapped {
    constructor(...args) { super(...args); window.__outputs.push(this); void this.destination; }
  };
})();`;

/**
 * Starts the program with its endpoint at `standIn`, signs in with a NAC and waits until the
 * console has joined the first channel at the server: { host, page, frequency, consoleLines }. The
 * fake microphone plays `micTone` ({ freq, ms, amplitude }) or the WAV file `micWav`, written into
 * the data folder. With `tapOutputs` false the page keeps its own policy and gets no taps;
 * `consolePrefix` collects the page's console lines that start with it, from the first on.
 * `pageScripts` run before the page's own, either way. `env` is added to the program's environment
 * (its QTWEBENGINE_CHROMIUM_FLAGS after the fake microphone's).
 */
export async function launchSignedIn({
  display, dataHome, standIn, micTone, micWav, callsign = '2L-319', nac = '141', ptt = {}, tapOutputs = true, consolePrefix, pageScripts = [], env = {},
}) {
  plantHostSettings(dataHome, {
    endpoint: standIn.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0, ...ptt,
  });
  const micFile = path.join(dataHome, 'mic.wav');
  writeFileSync(micFile, micWav ?? sineWav(micTone));
  const seenBefore = standIn.events.length;
  const app = await launchHost({
    display,
    dataHome,
    env: {
      ...env,
      QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${micFile} ${env.QTWEBENGINE_CHROMIUM_FLAGS ?? ''}`.trim(),
    },
  });
  try {
    const { page } = app;
    const consoleLines = consolePrefix === undefined ? [] : await page.collectConsole(consolePrefix);
    await page.send('Page.enable');
    if (tapOutputs) {
      await page.send('Page.setBypassCSP', { enabled: true });
      await page.send('Page.addScriptToEvaluateOnNewDocument', { source: tapScript });
    }
    for (const source of pageScripts) await page.send('Page.addScriptToEvaluateOnNewDocument', { source });
    await page.evaluate('location.reload(), true');
    if (tapOutputs) await page.waitFor('Array.isArray(window.__outputs)');
    await signIn(page, { callsign, nac });
    const joined = await until(
      () => standIn.events.slice(seenBefore).find((e) => e.event === 'setSpeakerChannel' && e.payload !== null && e.payload !== undefined),
      20000, 'the console joins a channel',
    );
    return { ...app, frequency: String(joined.payload), socket: joined.socket, consoleLines };
  } catch (e) {
    await app.host.kill();
    throw e;
  }
}

/** Each tapped output's current time, to look at what it plays from here on. */
export function outputMarks(page) {
  return page.evaluate('window.__outputs.map((ctx) => ctx.currentTime)');
}

/** The oscillators the page started at or after `since` (ms since 1970): [{ freq, wall }]. */
export function startedOscillators(page, since) {
  return page.evaluate(`window.__oscillators.filter((o) => o.wall >= ${Number(since)})`);
}

/** Runs in the page: the amplitude of `freq` over samples [from, to), Hann-windowed. */
const amplitudeSource = `(x, rate, freq, from, to) => {
  const n = to - from, w = 2 * Math.PI * freq / rate;
  let re = 0, im = 0, sum = 0;
  for (let i = 0; i < n; i++) {
    const hann = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1));
    re += x[from + i] * hann * Math.cos(w * i);
    im -= x[from + i] * hann * Math.sin(w * i);
    sum += hann;
  }
  return 2 * Math.hypot(re, im) / sum;
}`;

/**
 * The bursts of the given frequencies that the tapped outputs played since `marks`, in order:
 * [{ freq, at (ms after the mark), ms (length), peak }]. A burst is a run of 5 ms steps whose
 * 10 ms window holds the frequency above `threshold`, at least `minMs` long and at least a third
 * as loud as the loudest (the clicks at a step's edges spread a little into other frequencies).
 */
export async function toneBursts(page, marks, freqs, { threshold = 0.001, minMs = 20 } = {}) {
  const bursts = await page.evaluate(`(async () => {
    const amplitude = ${amplitudeSource};
    const marks = ${js(marks)};
    const bursts = [];
    for (const [k, ctx] of window.__outputs.entries()) {
      const from = marks[k] ?? 0;
      await window.__tap.ready(ctx);
      await new Promise((r) => setTimeout(r, 100));
      const x = window.__tap.samples(ctx, from, ctx.currentTime);
      const rate = ctx.sampleRate, win = Math.round(rate * 0.01), hop = Math.round(rate * 0.005);
      for (const freq of ${js(freqs)}) {
        let open = null;
        for (let at = 0; at + win <= x.length; at += hop) {
          const a = amplitude(x, rate, freq, at, at + win);
          if (a > ${threshold}) {
            if (!open) open = { freq, at: (at / rate) * 1000, ms: 0, peak: 0, output: k };
            open.ms = ((at + win) / rate) * 1000 - open.at;
            open.peak = Math.max(open.peak, a);
          } else if (open) {
            bursts.push(open);
            open = null;
          }
        }
        if (open) bursts.push(open);
      }
    }
    return bursts.sort((a, b) => a.at - b.at);
  })()`);
  const loudest = Math.max(0, ...bursts.map((b) => b.peak));
  return bursts.filter((b) => b.ms >= minMs && b.peak >= loudest / 3);
}

/** The stand-in's record of one transmission from `socket` since `since`: setTalking and voice. */
export function transmissionAt(standIn, socket, since) {
  return standIn.events.filter((e) => e.socket === socket && e.at >= since && (e.event === 'setTalking' || e.event === 'voice'));
}

/** The index of the first setTalking false in a transmission record, or -1. */
export const talkingEndIndex = (sent) => sent.findIndex((e) => e.event === 'setTalking' && e.payload === false);
