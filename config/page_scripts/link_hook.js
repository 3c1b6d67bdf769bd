// Hands external links to the system: a primary click without Meta/Alt on a
// link that targets "_blank" (or made with Ctrl/Shift) opens http, https,
// mailto and tel URLs with the system's handler instead of the web view.
(function () {
  'use strict';
  if (window.__VELLICOR_LINK_HOOK__) return;
  window.__VELLICOR_LINK_HOOK__ = true;
  var external = ['http:', 'https:', 'mailto:', 'tel:'];

  function nearestLink(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.tagName === 'string' && node.tagName.toLowerCase() === 'a') return node;
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link || !link.hasAttribute('href')) return;
    if (link.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch (e) {
      return;
    }
    if (external.indexOf(url.protocol) < 0) return;
    var host = window.__VELLICOR__;
    if (!host || !host.core) return;
    event.preventDefault();
    // Fire and forget: a refused or failed opening stays silent.
    try {
      var pending = host.core.invoke('plugin:opener|open_url', { url: url.href });
      if (pending && typeof pending.catch === 'function') pending.catch(function () {});
    } catch (e) {
      // the bridge failed synchronously; the click is already cancelled
    }
  });
})();
