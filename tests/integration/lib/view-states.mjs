// The console's views staged one state after another, in every theme, the same way in any
// engine: through the page's own controls (clicks made in the page) and the stand-in server.
// A driver gives the engine's side:
//   { name, evaluate(expression), waitFor(expression, timeoutMs), reload(), openPopout() -> driver }
// and `visit({ theme, state, roots, crops, driver })` is called at each state, `roots` naming the
// elements that state changes (see view-probe.mjs). The stand-in gives control(name, body), its
// url and statusRequests(), the number of status requests it has had.
import { populatedBoard } from '../../e2e/populatedBoard.mjs';
import { startDispatchServer } from '../../dispatch-server/server.mjs';
import { until } from './signed-in-console.mjs';

export const themes = ['dark-minimal', 'dark', 'dark-blue', 'basic', 'basic-dark'];

// The busy board at rest, with room for every state: the states raise their own talkers, panic,
// alert and patch. Its records channel and the medic on an unlisted channel are left out. The
// server runs another version than the console, so the header shows its update button.
export const calmBoard = (() => {
  const board = structuredClone(populatedBoard);
  delete board.zones.city.Channels[3];
  delete board.players[31];
  delete board.channels['465.5'];
  for (const channel of Object.values(board.channels)) channel.activeTalkers = [];
  return { ...board, panicStatus: {}, activeAlerts: {}, activePatches: [] };
})();

const js = (value) => JSON.stringify(value);

/**
 * A stand-in server serving the built console from `staticDir`, as the staging wants it: its url,
 * control(name, body), statusRequests(), the events it saw and close(). One for each engine, so
 * that neither console shows on the other's board.
 */
export async function startStagingStandIn(staticDir) {
  const server = await startDispatchServer({ scenario: 'basic', port: 0, staticDir });
  return {
    url: server.url,
    statusRequests: () => server.requests.filter((r) => r.route === 'GET /radio/dispatch/status').length,
    events: server.events,
    async control(name, body = {}) {
      const res = await fetch(`${server.url}/__control/${name}`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: js(body),
      });
      if (!res.ok) throw new Error(`control ${name}: ${res.status} ${await res.text()}`);
    },
    close: () => server.close(),
  };
}

export const card = (frequency) => `.channel-card[data-frequency="${frequency}"]`;
const dialog = '[role=dialog]';
const toastGroup = '[data-scope="toast"][data-part="group"]';
export const toastCards = '[data-scope="toast"][data-part="root"]';

// Page-side steps, also for other tests that stage the board. A button is found by its label or
// its text, inside `scope`.
const findButton = (scope, name) =>
  `[...document.querySelectorAll(${js(`${scope} button`)})].find((b) => b.getAttribute('aria-label') === ${js(name)} || b.textContent.trim() === ${js(name)})`;
export const click = (scope, name) => `(() => { const b = ${findButton(scope, name)}; if (!b || b.disabled) return false; b.click(); return true; })()`;
/** Clicks the first element that `selector` matches. */
export const clickOn = (selector) => `(() => { const e = document.querySelector(${js(selector)}); if (!e) return false; e.click(); return true; })()`;
export const typeInto = (selector, text) =>
  `(() => { const f = document.querySelector(${js(selector)}); if (!f) return false; f.focus(); f.value = ${js(text)};` +
  " f.dispatchEvent(new InputEvent('input', { bubbles: true })); return true; })()";
export const mouse = (type, selector) =>
  `(() => { const b = document.querySelector(${js(selector)}); if (!b) return false; b.dispatchEvent(new MouseEvent(${js(type)}, { bubbles: true, button: 0 })); return true; })()`;
export const count = (selector) => `document.querySelectorAll(${js(selector)}).length`;
// A closed menu may stay in the page, hidden.
export const shownDialogs = `[...document.querySelectorAll('${dialog}')].filter((d) => d.getClientRects().length > 0 && d.dataset.state !== 'closed').length`;
export const hasText = (scope, text) => `[...document.querySelectorAll(${js(scope)})].some((e) => e.textContent.includes(${js(text)}))`;
// No transition running, a frame after the call (what a change just started is then running).
/**
 * The box of everything `selector` matches and shows, with `margin` around it, inside the window,
 * in whole CSS pixels; null when nothing shows.
 */
export const boxAround = (selector, margin) => `(() => {
  const boxes = [...document.querySelectorAll(${js(selector)})].map((e) => e.getBoundingClientRect()).filter((b) => b.width > 0);
  if (!boxes.length) return null;
  const x = Math.max(0, Math.floor(Math.min(...boxes.map((b) => b.left)) - ${margin}));
  const y = Math.max(0, Math.floor(Math.min(...boxes.map((b) => b.top)) - ${margin}));
  const right = Math.min(innerWidth, Math.ceil(Math.max(...boxes.map((b) => b.right)) + ${margin}));
  const bottom = Math.min(innerHeight, Math.ceil(Math.max(...boxes.map((b) => b.bottom)) + ${margin}));
  return { x, y, width: right - x, height: bottom - y };
})()`;
export const settled = `new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)))
  .then(() => document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== 'running'))`;

export async function step(driver, expression, what, timeoutMs = 15000) {
  try {
    return await driver.waitFor(expression, timeoutMs);
  } catch (e) {
    throw new Error(`${driver.name}: ${what}: ${e.message}`);
  }
}

/** Every toast closed by its button and gone. */
export async function clearToasts(driver) {
  await step(driver, `(() => { document.querySelectorAll('${toastCards} button[aria-label="Close"]').forEach((b) => b.click()); return ${count(toastCards)} === 0; })()`,
    'the toasts close');
}

/**
 * `condition` holds, and still holds once the stand-in has had a status request asked for since:
 * an answer from before a change of the stand-in, still under way, would otherwise undo the
 * state after it was seen. The console asks for the status when its window gains focus, so the
 * change shows now instead of at the next poll.
 */
export async function stateWithStatus(driver, standIn, condition, what) {
  const askStatus = "window.dispatchEvent(new Event('focus')), true";
  await driver.evaluate(askStatus);
  await step(driver, condition, what);
  const asked = standIn.statusRequests();
  await driver.evaluate(askStatus);
  await until(() => standIn.statusRequests() > asked, 15000, `${driver.name}: ${what}: a status request`);
  await step(driver, condition, `${what}, after a status answer`);
}

export async function closeDialog(driver, name) {
  await step(driver, click(dialog, name), `the dialog's ${name} button`);
  await step(driver, `${shownDialogs} === 0`, 'the dialog closes');
}

/** Stages every state of one theme, from the sign-in to the TX-log window; the stand-in is set to the calm board first. */
export async function stageTheme(driver, standIn, theme, visit) {
  await standIn.control('reset');
  await standIn.control('set', calmBoard);
  await driver.evaluate(`(() => {
    const settings = JSON.parse(localStorage.getItem('dispatch_settings') ?? '{}');
    localStorage.setItem('dispatch_settings', JSON.stringify({ ...settings, theme: ${js(theme)} }));
    localStorage.setItem('dispatch_theme', ${js(theme)});
    return true;
  })()`);
  await driver.reload();
  // `crops` names elements to keep a picture of on their own: { name: selector }.
  const at = async (state, roots, { crops = {}, on = driver } = {}) => {
    await step(on, settled, `${state}: transitions end`);
    await visit({ theme, state, roots, crops, driver: on });
  };

  await step(driver, `document.documentElement.dataset.theme === ${js(theme)} && !!document.querySelector('input[name=nac]')`, 'the sign-in dialog');
  await at('sign-in', [dialog]);
  await driver.evaluate(typeInto('input[name=callsign]', '2L-319'));
  await driver.evaluate(typeInto('input[name=nac]', '999'));
  await step(driver, click(dialog, 'Access Dispatch'), 'Access Dispatch');
  await step(driver, hasText(dialog, 'Invalid Network Access Code'), 'the refused sign-in');
  await at('sign-in-refused', [dialog]);
  // The refused sign-in empties the form.
  await driver.evaluate(typeInto('input[name=callsign]', '2L-319'));
  await driver.evaluate(typeInto('input[name=nac]', '141'));
  await step(driver, click(dialog, 'Access Dispatch'), 'Access Dispatch');
  // Once the start-up's own toast is past its "Loading dispatch data...", when no more comes of it.
  await step(driver, `${count('.zone-column')} === 3 && ${shownDialogs} === 0 && !!document.querySelector('[data-version-chip] button') && !${hasText(toastCards, 'Loading dispatch data')}`, 'the board');
  await clearToasts(driver);
  await at('idle', ['header', '.zone-column', '[data-txlog-panel]'], { crops: { 'update-button': '[data-version-chip]' } });

  const ptt = 'header button[aria-pressed]';
  await driver.evaluate(mouse('mousedown', ptt));
  await step(driver, `document.querySelector('${ptt}').getAttribute('aria-pressed') === 'true'`, 'push-to-talk held');
  await at('transmitting', ['header']);
  await driver.evaluate(mouse('mouseup', ptt));
  await stateWithStatus(driver, standIn, `document.querySelector('${ptt}').getAttribute('aria-pressed') === 'false' && ${count('[data-transmitting="true"]')} === 0`, 'push-to-talk let go');
  await clearToasts(driver);

  await standIn.control('talk', { serverId: 7, frequency: 154.755, state: true });
  await stateWithStatus(driver, standIn, `!!document.querySelector('[data-txlog-entry][data-live="true"]') && !!document.querySelector('${card('154.755')} [data-user-id="7"][data-transmitting="true"]')`, 'a live talker');
  await at('talking', [card('154.755'), '[data-txlog-panel]'], { crops: { 'live-badge': '[data-txlog-panel] [data-txlog-live-badge]', 'live-entry': '[data-txlog-entry][data-live="true"]' } });
  await standIn.control('talk', { serverId: 7, frequency: 154.755, state: false });
  await stateWithStatus(driver, standIn, `!!document.querySelector('[data-txlog-entry][data-live="false"]') && ${count('[data-txlog-live-badge]')} === 0 && ${count('[data-transmitting="true"]')} === 0`, 'the talk ends');
  await at('txlog-ended', ['[data-txlog-panel]']);

  await standIn.control('set', { panicStatus: { '453.75': [53] } });
  await stateWithStatus(driver, standIn, `!!document.querySelector('${card('453.75')} [data-panic="true"]') && ${hasText(toastCards, 'PANIC')}`, 'the panic');
  await at('panic', [card('453.75'), toastGroup], { crops: { 'panic-fill': card('453.75') } });
  await standIn.control('set', { panicStatus: {} });
  await stateWithStatus(driver, standIn, `${count('[data-panic="true"]')} === 0`, 'the panic ends');
  await clearToasts(driver);

  await standIn.control('set', { activeAlerts: { '453.5': { name: 'Signal 100' } } });
  await stateWithStatus(driver, standIn, hasText(card('453.5'), 'Signal 100'), 'the alert');
  await clearToasts(driver);
  await at('alert', [card('453.5')]);

  const patch = { id: 'p1', label: 'City ops', frequencies: [453.5, 453.75] };
  await standIn.control('set', { activePatches: [patch] });
  await standIn.control('emit', { event: 'patchCreated', payload: patch });
  await stateWithStatus(driver, standIn, `!!document.querySelector('[data-patch-count]')`, 'the patch');
  await clearToasts(driver);
  await at('patch', ['header', card('453.5'), card('453.75')]);

  for (const payload of [
    { type: 'broadcast_alert', message: 'All units, stand by for traffic' },
    { type: 'tone_triggered', message: 'Tone on Dispatch 1', frequency: '154.755' },
    { type: 'alert_activated', message: 'Signal 100 on Dispatch 1', frequency: '154.755' },
  ]) {
    await standIn.control('emit', { event: 'dispatchNotification', payload });
  }
  await step(driver, `${count(toastCards)} === 3`, 'three toasts');
  await at('toasts', [toastGroup], { crops: { 'toast-stack': toastCards } });
  await clearToasts(driver);

  await step(driver, click(card('154.755'), 'Channel actions'), 'the channel menu');
  await step(driver, hasText('button', 'Broadcast Alert'), 'the channel menu opens');
  await at('channel-menu', ['[data-scope="popover"][data-part="content"]', '[role=menu]']);
  await step(driver, click('body', 'Broadcast Alert'), 'Broadcast Alert');
  await step(driver, hasText(dialog, 'Broadcasting to'), 'the broadcast dialog');
  await at('broadcast', [dialog]);
  await closeDialog(driver, 'Cancel');

  await step(driver, click('header', 'Frequency Patches'), 'Frequency Patches');
  await step(driver, `${count(`${dialog} [data-patch-options]`)} === 1`, 'the patch dialog');
  await at('patches', [dialog]);
  await closeDialog(driver, 'Close');

  await step(driver, click('header', 'Settings'), 'Settings');
  await step(driver, hasText(dialog, 'Save Settings'), 'the settings dialog');
  await at('settings', [dialog], { crops: { 'switches': `${dialog} [data-scope="switch"][data-part="root"]` } });
  await step(driver, click(dialog, 'Change'), 'the endpoint dialog');
  await step(driver, `!!document.querySelector('${dialog} input[name=endpoint]')`, 'the endpoint dialog');
  await driver.evaluate(typeInto('input[name=endpoint]', standIn.url));
  await step(driver, `!!document.querySelector('[data-check-status="valid"]')`, 'the endpoint check passes');
  await at('endpoint', [dialog]);
  await driver.evaluate(typeInto('input[name=endpoint]', 'http://127.0.0.1:9'));
  await step(driver, `!!document.querySelector('[data-check-status="invalid"]')`, 'the endpoint check fails');
  await at('endpoint-unreachable', [dialog]);
  await closeDialog(driver, 'Cancel');

  await standIn.control('talk', { serverId: 12, frequency: 154.755, state: true });
  await stateWithStatus(driver, standIn, `!!document.querySelector('[data-txlog-entry][data-live="true"]') && !!document.querySelector('${card('154.755')} [data-user-id="12"][data-transmitting="true"]')`, 'a second talker');
  await step(driver, click('[data-txlog-panel]', 'Pop out TX Log'), 'Pop out TX Log');
  const popout = await driver.openPopout();
  await step(popout, `document.documentElement.dataset.theme === ${js(theme)} && !!document.querySelector('[data-txlog-entry][data-live="true"]') && !!document.querySelector('[data-txlog-entry][data-live="false"]')`, 'the popout shows the log');
  await at('popout', ['body'], { on: popout });
}
