// Updater: checks for, downloads and installs an update.
(function () {
  'use strict';
  var host = window.__VELLICOR__;
  if (!host || !host.core || host.updater) return;
  var invoke = function (command, args) { return host.core.invoke(command, args); };
  host.updater = Object.freeze({
    check: function (options) {
      return invoke('plugin:updater|check', options || {});
    },
    download: function (rid) {
      return invoke('plugin:updater|download', { rid: rid });
    },
    install: function (rid) {
      return invoke('plugin:updater|install', { rid: rid });
    },
    downloadAndInstall: function (rid) {
      return invoke('plugin:updater|download_and_install', { rid: rid });
    },
  });
})();
