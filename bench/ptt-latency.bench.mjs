// Push-to-talk latency end to end. The real program under Xvfb, signed in at the stand-in server
// with a fake microphone playing a steady 600 Hz tone, is keyed by xdotool (key T held while
// another window has the focus) 20 times: key down to setTalking true at the server and to the
// first voice message there. A second console, the built page in Chromium joined on the same
// channel, hears each transmission: from the server's receipt of the first voice message to the
// tone's first sound at that console's output. Talker effects (TX_START, the transmission noise)
// are off at the server so that only the voice sounds there. Prints figures, asserts nothing.
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBenchBrowser } from './benchBrowser.mjs';
import { closeMainWindowAndWait, programPath, removeDir, startXvfb, tempDir } from '../tests/integration/lib/host-harness.mjs';
import { startOtherWindow, xdotool } from '../tests/integration/lib/x11-tools.mjs';
import { launchSignedIn, talkingEndIndex, transmissionAt, until } from '../tests/integration/lib/signed-in-console.mjs';
import { startDispatchServer } from '../tests/dispatch-server/server.mjs';
import { CAPTURE_PROCESSOR, installOutputCapture } from '../tests/e2e/outputCapture.mjs';

const PRESSES = 20;
const HOLD_AFTER_FIRST_VOICE_MS = 400;
const TONE_HZ = 600;
const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const distDir = path.join(process.env.VP_BUILD_DIR ?? path.join(repoRoot, 'build'), 'dist');

if (!existsSync(programPath) || !existsSync(path.join(distDir, 'index.html'))) {
  console.log(`ptt latency bench: no built program at ${programPath}, skipped`);
  process.exit(0);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const fmt = (ms) => ms.toFixed(1).padStart(6);
const summary = (values) => `median ${fmt(median(values))} ms, worst ${fmt(Math.max(...values))} ms, best ${fmt(Math.min(...values))} ms`;

// Runs in the listener's page: when its outputs first sound the tone after wall-clock time `since`
// (ms since 1970), or null. Samples are timed as rendered: the device's output latency follows.
const firstToneAfter = `async ({ since, freq, spanS }) => {
  const amplitude = (x, rate, from, to) => {
    const w = 2 * Math.PI * freq / rate;
    let re = 0, im = 0;
    for (let i = from; i < to; i++) { re += x[i] * Math.cos(w * (i - from)); im -= x[i] * Math.sin(w * (i - from)); }
    return 2 * Math.hypot(re, im) / (to - from);
  };
  let first = null;
  for (const ctx of window.__outputs) {
    const wallNow = performance.timeOrigin + performance.now();
    const ctxNow = ctx.currentTime;
    const from = ctxNow - (wallNow - since) / 1000;
    const x = window.__tap.samples(ctx, from, Math.min(ctxNow, from + spanS));
    const rate = ctx.sampleRate, win = Math.round(rate * 0.005);
    const levels = [];
    for (let at = 0; at + win <= x.length; at += win) levels.push(amplitude(x, rate, at, at + win));
    const peak = Math.max(0, ...levels);
    if (peak < 0.003) continue;
    const k = levels.findIndex((a) => a > peak / 2);
    const at = since + (k * win / rate) * 1000;
    if (first === null || at < first) first = at;
  }
  return first;
}`;

const scratch = tempDir('vp-ptt-bench-');
const standIn = await startDispatchServer({ scenario: 'basic', port: 0, staticDir: distDir });
Object.assign(standIn.state, { playTransmissionEffects: false, analogTransmissionEffects: false });
const xvfb = await startXvfb();
let app;
let other;
let browser;
try {
  browser = await launchBenchBrowser();
  const listener = await browser.newPage();
  await listener.addInitScript(`(${installOutputCapture})(${JSON.stringify(CAPTURE_PROCESSOR)});
    (() => { const Tapped = window.AudioContext; window.__outputs = [];
      window.AudioContext = class extends Tapped { constructor(...a) { super(...a); window.__outputs.push(this); void this.destination; } }; })();`);
  await listener.goto(standIn.url);
  await listener.getByPlaceholder('e.g. 2L-319').fill('1L-100');
  await listener.getByPlaceholder('Enter NAC').fill('141');
  await listener.getByRole('button', { name: 'Access Dispatch' }).click();
  await until(() => standIn.events.some((e) => e.event === 'setSpeakerChannel'), 20000, 'the listener joins');

  app = await launchSignedIn({ display: xvfb.display, dataHome: path.join(scratch, 'home'), standIn, micTone: { freq: TONE_HZ, ms: 4000, amplitude: 0.4 } });
  other = await startOtherWindow(xvfb.display);
  await sleep(1500);

  const toTalking = [];
  const toVoice = [];
  const toSound = [];
  let unheard = 0;
  for (let i = 0; i < PRESSES; i++) {
    await other.focus();
    const pressedAt = Date.now();
    await xdotool(xvfb.display, 'keydown', 't');
    const firstVoice = await until(() => transmissionAt(standIn, app.socket, pressedAt).find((e) => e.event === 'voice'), 10000, 'a voice message');
    const talking = transmissionAt(standIn, app.socket, pressedAt).find((e) => e.event === 'setTalking');
    toTalking.push(talking.at - pressedAt);
    toVoice.push(firstVoice.at - pressedAt);
    await sleep(HOLD_AFTER_FIRST_VOICE_MS);
    await xdotool(xvfb.display, 'keyup', 't');
    await until(() => talkingEndIndex(transmissionAt(standIn, app.socket, pressedAt)) >= 0, 10000, 'setTalking false');
    // The relayed chunks have played out at the listener, and a gap separates transmissions there.
    await sleep(1200);
    const heardAt = await listener.evaluate(`(${firstToneAfter})(${JSON.stringify({ since: firstVoice.at, freq: TONE_HZ, spanS: 1.5 })})`);
    if (heardAt === null) unheard += 1;
    else toSound.push(heardAt - firstVoice.at);
  }

  console.log(`push-to-talk in the real program, xdotool key T held while another window has the focus, ${PRESSES} presses`);
  console.log(`  (from just before xdotool runs; the host samples the keyboard every 50 ms; load average ${os.loadavg()[0].toFixed(1)})`);
  console.log(`  key down to setTalking true at the server:  ${summary(toTalking)}`);
  console.log(`  key down to the first voice at the server:  ${summary(toVoice)}`);
  console.log(`    first press (microphone opened then): setTalking ${fmt(toTalking[0])} ms, voice ${fmt(toVoice[0])} ms; ` +
    `later presses: voice ${summary(toVoice.slice(1))}`);
  console.log(`second console (the page in Chromium, same channel): the server's first voice message to its first sound at the output`);
  if (toSound.length) console.log(`  ${summary(toSound)} over ${toSound.length} transmissions (${unheard} not heard; 100 ms of it is the jitter delay)`);
  else console.log(`  not heard in any of ${PRESSES} transmissions`);
  const outputLatency = await listener.evaluate('Math.max(0, ...window.__outputs.map((c) => (c.outputLatency || c.baseLatency || 0) * 1000))');
  console.log(`  plus the device's output latency of ${outputLatency.toFixed(1)} ms`);
} finally {
  try {
    if (app) await closeMainWindowAndWait(xvfb.display, app);
  } finally {
    await other?.stop();
    await browser?.close();
    await xvfb.stop();
    await standIn.close();
    removeDir(scratch);
  }
}
