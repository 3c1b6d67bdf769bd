// A whole transmission from the real program: signed in at the stand-in server and joined on its
// first channel, the host's global push-to-talk key or side mouse button is held while another
// window has the focus. The server receives setTalking true, recorder chunks on the joined
// channel, and setTalking false no sooner than 350 ms after the release with the chunks of that
// tail still sent; the console plays its PTT chirp at the press and PTT_END at the release.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';
import { globalPttInputs, selectPttInput, startOtherWindow, xdotool } from './lib/x11-tools.mjs';
import {
  launchSignedIn, outputMarks, startedOscillators, talkingEndIndex, toneBursts, transmissionAt, until,
} from './lib/signed-in-console.mjs';
import { startDispatchServer } from '../dispatch-server/server.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The shortest hold: long enough for chunks before the release when the first press opens the microphone.
const HOLD_MS = 2500;
// The stand-in's chirps: PTT rises 1000 Hz then 1500 Hz, PTT_END falls 1500 Hz then 1000 Hz.
const CHIRP_HZ = [1000, 1500];
// Base64 of a WebM file's first bytes (1a 45 df a3): each chunk is a whole recorder file.
const WEBM_START = 'GkXfo';

const frame = programTestFrame('vp-ptt-tx-');
let standIn;
let app;
let other;

describe('a transmission from the global push-to-talk input while another window has the focus', () => {
  before(async () => {
    standIn = await startDispatchServer({ scenario: 'basic', port: 0 });
    const micTone = { freq: 440, ms: 4000, amplitude: 0.3 };
    app = await launchSignedIn({ display: frame.display, dataHome: frame.newDataHome(), standIn, micTone });
    other = await startOtherWindow(frame.display);
  });

  after(async () => {
    try {
      if (app) await closeMainWindowAndWait(frame.display, app);
    } finally {
      await other?.stop();
      await standIn?.close();
    }
  });

  for (const c of globalPttInputs) {
    test(c.name, async () => {
      await selectPttInput(app.page, c, other);
      // The pointer rests on the other window, so a button press lands there and not in the console.
      await xdotool(frame.display, 'mousemove', '--window', other.id, '20', '20');
      const marks = await outputMarks(app.page);

      const pressedAt = Date.now();
      await xdotool(frame.display, ...c.down);
      await sleep(HOLD_MS);
      // A loaded machine may open the microphone late: the input stays held until two chunks went out.
      await until(() => transmissionAt(standIn, app.socket, pressedAt).filter((e) => e.event === 'voice').length >= 2,
        15000, 'two recorder chunks at the server while the input is held');
      const releasedAt = Date.now();
      await xdotool(frame.display, ...c.up);
      const sent = await until(() => {
        const seen = transmissionAt(standIn, app.socket, pressedAt);
        const end = talkingEndIndex(seen);
        return end >= 0 && Date.now() - seen[end].at > 600 ? seen : undefined;
      }, 10000, 'setTalking false and the last chunks at the server');
      const described = JSON.stringify(sent.map((e) => [e.event, e.at - pressedAt, e.event === 'voice' ? e.payload.frequency : e.payload]));

      assert.deepEqual([sent[0].event, sent[0].payload], ['setTalking', true], described);
      assert.equal(sent.filter((e) => e.event === 'setTalking').length, 2, `one start and one end: ${described}`);
      const end = talkingEndIndex(sent);
      assert.ok(sent[end].at - releasedAt >= 350, `setTalking false ${sent[end].at - releasedAt} ms after the release`);
      // The upper limit leaves room for a busy machine.
      assert.ok(sent[end].at - releasedAt < 3000, `setTalking false ${sent[end].at - releasedAt} ms after the release`);
      const voices = sent.filter((e) => e.event === 'voice');
      for (const v of voices) {
        assert.equal(v.payload.frequency, app.frequency, 'chunks go out on the joined channel');
        assert.equal(v.payload.encoding, 'opus');
        assert.ok(v.payload.data.startsWith(WEBM_START), 'each chunk is a whole recorder file');
      }
      // About 300 ms a chunk over the hold; chunks recorded in the tail still go out.
      assert.ok(voices.filter((v) => v.at < releasedAt).length >= 2, described);
      assert.ok(sent.slice(1, end).some((e) => e.event === 'voice' && e.at > releasedAt), `a chunk in the tail: ${described}`);

      // The engine starts PTT's rising steps at the press and PTT_END's falling steps at the release.
      const chirps = (await startedOscillators(app.page, pressedAt)).filter((o) => CHIRP_HZ.includes(o.freq));
      const started = JSON.stringify(chirps.map((o) => [o.freq, o.wall - pressedAt]));
      assert.deepEqual(chirps.filter((o) => o.wall < releasedAt).map((o) => o.freq), [1000, 1500], started);
      assert.deepEqual(chirps.filter((o) => o.wall >= releasedAt).map((o) => o.freq), [1500, 1000], started);
      // And they sound at the output. A loaded machine's fake output device may skip the odd
      // render period, so any step heard counts here.
      const bursts = await toneBursts(app.page, marks, CHIRP_HZ);
      assert.ok(bursts.length > 0, `nothing of the chirps at the output; started ${started}`);
    });
  }
});
