// Process control: ends or restarts the program.
(function () {
  'use strict';
  var host = window.__VELLICOR__;
  if (!host || !host.core || host.process) return;
  var invoke = function (command, args) { return host.core.invoke(command, args); };
  host.process = Object.freeze({
    exit: function (code) {
      return invoke('plugin:process|exit', { code: code === undefined ? 0 : code });
    },
    relaunch: function () {
      return invoke('plugin:process|restart', {});
    },
  });
})();
