// The page scripts the host injects after its bridge, run in a DOM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

const scriptsDir = fileURLToPath(new URL('../../../config/page_scripts/', import.meta.url));
const script = (name) => readFileSync(scriptsDir + name, 'utf8');

function pageWithBridge({ refuse = false } = {}) {
  const dom = new JSDOM('<!doctype html><body></body>', {
    url: 'http://127.0.0.1:17345/index.html',
    runScripts: 'outside-only',
  });
  const calls = [];
  dom.window.__VELLICOR__ = {
    core: {
      invoke(command, args) {
        calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });  // out of the page realm
        return refuse ? Promise.reject(`Command ${command} not allowed by ACL`) : Promise.resolve(null);
      },
    },
  };
  for (const name of ['opener_api.js', 'link_hook.js', 'process_api.js', 'store_api.js', 'updater_api.js']) {
    dom.window.eval(script(name));
  }
  return { dom, window: dom.window, calls };
}

function click(window, { attrs = {}, inner = false, init = {}, cancelEarlier = false } = {}) {
  const link = window.document.createElement('a');
  for (const [k, v] of Object.entries(attrs)) link.setAttribute(k, v);
  const span = window.document.createElement('span');
  link.appendChild(span);
  window.document.body.appendChild(link);
  if (cancelEarlier) link.addEventListener('click', (e) => e.preventDefault());
  const event = new window.MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  (inner ? span : link).dispatchEvent(event);
  link.remove();
  return event;
}

const linkCases = [
  { name: '_blank https opens', attrs: { href: 'https://example.com/a', target: '_blank' }, opens: 'https://example.com/a' },
  { name: '_blank mailto opens', attrs: { href: 'mailto:ops@example.com', target: '_blank' }, opens: 'mailto:ops@example.com' },
  { name: '_blank tel opens', attrs: { href: 'tel:+15550100', target: '_blank' }, opens: 'tel:+15550100' },
  { name: 'ctrl click opens', attrs: { href: 'http://example.com/' }, init: { ctrlKey: true }, opens: 'http://example.com/' },
  { name: 'shift click opens', attrs: { href: 'https://example.com/' }, init: { shiftKey: true }, opens: 'https://example.com/' },
  { name: 'click inside the link opens', attrs: { href: 'https://example.com/', target: '_blank' }, inner: true, opens: 'https://example.com/' },
  { name: 'relative href resolves against the page', attrs: { href: '/docs', target: '_blank' }, opens: 'http://127.0.0.1:17345/docs' },
  { name: 'plain click navigates the page', attrs: { href: 'https://example.com/' }, opens: null },
  { name: 'alt held is left to the web view', attrs: { href: 'https://example.com/', target: '_blank' }, init: { altKey: true }, opens: null },
  { name: 'meta held is left to the web view', attrs: { href: 'https://example.com/', target: '_blank' }, init: { metaKey: true }, opens: null },
  { name: 'middle button is left to the web view', attrs: { href: 'https://example.com/', target: '_blank' }, init: { button: 1 }, opens: null },
  { name: 'ftp is not handed on', attrs: { href: 'ftp://example.com/f', target: '_blank' }, opens: null },
  { name: 'javascript is not handed on', attrs: { href: 'javascript:void(0)', target: '_blank' }, opens: null },
  { name: 'link without href', attrs: { target: '_blank' }, opens: null },
  { name: 'unparsable href', attrs: { href: 'http://[::1', target: '_blank' }, opens: null },
  { name: 'cancelled by an earlier handler', attrs: { href: 'https://example.com/', target: '_blank' }, cancelEarlier: true, opens: null },
];

for (const c of linkCases) {
  test(`link hook: ${c.name}`, () => {
    const { window, calls } = pageWithBridge();
    const event = click(window, c);
    if (c.opens) {
      assert.deepEqual(calls, [{ command: 'plugin:opener|open_url', args: { url: c.opens } }]);
      assert.equal(event.defaultPrevented, true);
    } else {
      assert.deepEqual(calls, []);
      assert.equal(event.defaultPrevented, c.cancelEarlier === true);
    }
  });
}

test('link hook: a refused opening stays silent', async () => {
  const { window, calls } = pageWithBridge({ refuse: true });
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    const event = click(window, { attrs: { href: 'https://example.com/', target: '_blank' } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.equal(event.defaultPrevented, true);
    assert.equal(calls.length, 1);
    assert.deepEqual(unhandled, []);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
});

test('page APIs call the command keys of their groups', async () => {
  const { window, calls } = pageWithBridge();
  const host = window.__VELLICOR__;
  await host.opener.openUrl('https://example.com');
  await host.opener.revealItemInDir('/tmp/x');
  await host.process.relaunch();
  await host.process.exit();
  const store = await host.store.load('settings.json');
  await store.get('endpoint');
  await host.updater.check();
  await host.updater.downloadAndInstall(1);
  assert.deepEqual(calls.map((c) => c.command), [
    'plugin:opener|open_url',
    'plugin:opener|reveal_item_in_dir',
    'plugin:process|restart',
    'plugin:process|exit',
    'plugin:store|load',
    'plugin:store|get',
    'plugin:updater|check',
    'plugin:updater|download_and_install',
  ]);
  assert.deepEqual(calls[3].args, { code: 0 });
});

test('store calls reject with the host refusal', async () => {
  const { window } = pageWithBridge({ refuse: true });
  await assert.rejects(window.__VELLICOR__.store.load('settings.json'), (e) => e === 'Command plugin:store|load not allowed by ACL');
});

test('without the bridge the scripts add nothing and do not fail', () => {
  const dom = new JSDOM('<!doctype html><body></body>', { url: 'https://auth.example.com/', runScripts: 'outside-only' });
  for (const name of ['opener_api.js', 'process_api.js', 'store_api.js', 'updater_api.js', 'link_hook.js']) {
    dom.window.eval(script(name));
  }
  assert.equal(dom.window.__VELLICOR__, undefined);
  const event = click(dom.window, { attrs: { href: 'https://example.com/', target: '_blank' } });
  assert.equal(event.defaultPrevented, false);
});
