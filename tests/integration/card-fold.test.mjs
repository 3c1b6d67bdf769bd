// A channel card's fold in the program's own engine: the body slides shut and open again over its
// 0.2 s, as in the browser tests, instead of snapping to its end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeMainWindowAndWait, programTestFrame } from './lib/host-harness.mjs';
import { plantHostSettings, signIn, until } from './lib/signed-in-console.mjs';
import { foldFaults, recordFold } from '../e2e/cardFold.mjs';
import { startDispatchServer } from '../dispatch-server/server.mjs';

const frame = programTestFrame('vp-fold-');
const FREQUENCY = '154.755';
let standIn;

before(async () => {
  standIn = await startDispatchServer({ scenario: 'basic', port: 0 });
});

after(async () => {
  await standIn?.close();
});

test('a channel card folds and unfolds through the heights between', { timeout: 60000 }, async () => {
  const dataHome = frame.newDataHome();
  plantHostSettings(dataHome, {
    endpoint: standIn.url, ptt_key: 'T', has_configured_endpoint: true, ptt_type: 'keyboard', ptt_mouse_button: 0,
  });
  const app = await frame.launch(dataHome, { env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' } });
  try {
    await signIn(app.page);
    await app.page.waitFor(`!!document.querySelector('.channel-card[data-frequency="${FREQUENCY}"] [data-user-id]')`, 20000);
    await until(() => standIn.events.some((e) => e.event === 'setSpeakerChannel' && e.payload), 20000, 'the console joins a channel');
    const record = () => app.page.evaluate(`(${recordFold})(${JSON.stringify({ frequency: FREQUENCY, ms: 600 })})`);
    const fold = await record();
    const unfold = await record();
    assert.deepEqual(foldFaults(fold, unfold), []);
  } finally {
    await closeMainWindowAndWait(frame.display, app);
  }
});
