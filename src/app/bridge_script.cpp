/*
 * Builds the script that gives a page its __VELLICOR__ object: Qt's web channel client followed by
 * the wrapper below. In the page, invoke files a promise under a fresh number and sends the call
 * to the host; the answer with that number settles it once and removes it. Listening is itself
 * such a call, and the id it resolves to is the key under which the handler is kept, so unlisten
 * can remove just that one. Answers and event payloads are parsed as JSON, and text that doesn't
 * parse is passed on as it stands.
 */
#include "app/bridge_script.h"

#include <QFile>

namespace vp::app {
namespace {

// Calls made before the channel is ready wait for it. A rejection carries the
// host's error text; events reach handlers as { event, payload }. The
// document names itself with a random token, sent with every call, so the
// host answers only this document and this document takes only its answers.
constexpr const char* kWrapper = R"JS(
(function () {
  'use strict';
  if (window.__VELLICOR__ || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var pending = new Map();
  var handlers = new Map();
  var waiting = [];
  var host = null;
  var nextCall = 1;
  var documentName = Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(16)), function (b) {
    return (b + 256).toString(16).slice(1);
  }).join('');
  function withHost(fn) { if (host) fn(host); else waiting.push(fn); }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.vellicorHost;
    host.documentReady(documentName);
    host.answered.connect(function (name, id, ok, text) {
      if (name !== documentName) return;
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      var value;
      try { value = JSON.parse(text); } catch (e) { value = text; }
      if (ok) call.resolve(value); else call.reject(value);
    });
    host.hostEvent.connect(function (name, text) {
      var forEvent = handlers.get(name);
      if (!forEvent) return;
      var payload;
      try { payload = JSON.parse(text); } catch (e) { payload = text; }
      forEvent.forEach(function (handler) {
        try { handler({ event: name, payload: payload }); } catch (e) { console.error(e); }
      });
    });
    waiting.splice(0).forEach(function (fn) { fn(host); });
  });
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var text;
      try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) { reject(String(e)); return; }
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      withHost(function (h) { h.invoke(documentName, id, String(command), text); });
    });
  }
  function listen(name, handler) {
    name = String(name);
    return invoke('plugin:event|listen', { event: name }).then(function (id) {
      if (!handlers.has(name)) handlers.set(name, new Map());
      handlers.get(name).set(id, handler);
      return function unlisten() {
        var forEvent = handlers.get(name);
        if (forEvent) forEvent.delete(id);
        return invoke('plugin:event|unlisten', { event: name, eventId: id }).catch(function () {});
      };
    });
  }
  // The add-on modules' scripts add their own members after this one, so the
  // object stays extensible; what it holds itself cannot be replaced.
  var bridge = {};
  var fixed = function (value) { return { value: value, enumerable: true, configurable: false, writable: false }; };
  Object.defineProperty(bridge, 'core', fixed(Object.freeze({ invoke: invoke })));
  Object.defineProperty(bridge, 'event', fixed(Object.freeze({ listen: listen })));
  Object.defineProperty(window, '__VELLICOR__', {
    value: bridge,
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

}  // namespace

// The result is one self-contained source text. Running it again in the same document keeps the
// first bridge, because the wrapper returns early when __VELLICOR__ exists, as it does where no
// web channel transport is present.
std::string bridge_page_script() {
  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  std::string out;
  // If the resource can't be opened, `out` stays empty and the wrapper is returned alone.
  if (channel_js.open(QIODevice::ReadOnly)) out = channel_js.readAll().toStdString();
  // The library must come first: the wrapper runs as soon as it is read and constructs QWebChannel
  // at once.
  return out + kWrapper;
}

}  // namespace vp::app
