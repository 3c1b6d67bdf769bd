// Link opener: opens URLs and paths with the system's handlers.
(function () {
  'use strict';
  var host = window.__VELLICOR__;
  if (!host || !host.core || host.opener) return;
  var invoke = function (command, args) { return host.core.invoke(command, args); };
  host.opener = Object.freeze({
    openUrl: function (url, openWith) {
      return invoke('plugin:opener|open_url', { url: String(url), with: openWith });
    },
    openPath: function (path, openWith) {
      return invoke('plugin:opener|open_path', { path: String(path), with: openWith });
    },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir', { path: String(path) });
    },
  });
})();
