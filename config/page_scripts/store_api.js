// Key-value stores of the host. Every call goes through the grant check; no
// page is granted these commands, so each call is refused.
(function () {
  'use strict';
  var host = window.__VELLICOR__;
  if (!host || !host.core || host.store) return;
  var invoke = function (command, args) { return host.core.invoke(command, args); };

  function call(command, args) {
    return invoke('plugin:store|' + command, args || {});
  }

  function Store(rid) {
    this.rid = rid;
  }
  Store.prototype.set = function (key, value) { return call('set', { rid: this.rid, key: key, value: value }); };
  Store.prototype.get = function (key) { return call('get', { rid: this.rid, key: key }); };
  Store.prototype.has = function (key) { return call('has', { rid: this.rid, key: key }); };
  Store.prototype.delete = function (key) { return call('delete', { rid: this.rid, key: key }); };
  Store.prototype.clear = function () { return call('clear', { rid: this.rid }); };
  Store.prototype.reset = function () { return call('reset', { rid: this.rid }); };
  Store.prototype.keys = function () { return call('keys', { rid: this.rid }); };
  Store.prototype.values = function () { return call('values', { rid: this.rid }); };
  Store.prototype.entries = function () { return call('entries', { rid: this.rid }); };
  Store.prototype.length = function () { return call('length', { rid: this.rid }); };
  Store.prototype.reload = function () { return call('reload', { rid: this.rid }); };
  Store.prototype.save = function () { return call('save', { rid: this.rid }); };

  host.store = Object.freeze({
    load: function (path, options) {
      return call('load', { path: String(path), options: options || {} }).then(function (rid) {
        return new Store(rid);
      });
    },
    getStore: function (path) {
      return call('get_store', { path: String(path) }).then(function (rid) {
        return rid === null || rid === undefined ? null : new Store(rid);
      });
    },
  });
})();
