// Injected into the host's own pages before any page script runs. Defines
// window.__ZEFRA_HOST__ synchronously; calls made before the channel is up are queued behind
// the channel's readiness promise. Placeholders are filled in per page by the shell.
(function () {
  'use strict';
  if (location.protocol !== 'zefra:' || window !== window.top) return;
  var KEY = '__ZEFRA_PAGE_KEY__';
  var LABEL = '__ZEFRA_WINDOW_LABEL__';
  var transport = window.qt && window.qt.webChannelTransport;
  if (!transport) return;

  var listeners = new Map(); // event name -> Set of handlers
  var hostObject = new Promise(function (resolve) {
    new QWebChannel(transport, function (channel) {
      var host = channel.objects.zefraHost;
      host.hostEvent.connect(function (name, payloadJson) {
        var set = listeners.get(name);
        if (!set) return;
        var payload = JSON.parse(payloadJson);
        Array.from(set).forEach(function (handler) {
          try {
            handler({ event: name, payload: payload });
          } catch (err) {
            console.error('[host] listener for ' + name + ' failed:', err);
          }
        });
      });
      resolve(host);
    });
  });

  function call(slot, name, args) {
    return hostObject.then(function (host) {
      return new Promise(function (resolve, reject) {
        var text;
        try {
          text = JSON.stringify(args === undefined ? {} : args);
        } catch (err) {
          reject('invalid args for command `' + name + '`: ' + err);
          return;
        }
        host[slot](KEY, name, text, function (reply) {
          if (!reply || typeof reply.ok !== 'boolean') return; // dropped by the host
          if (reply.ok) resolve(JSON.parse(reply.json));
          else reject(reply.error);
        });
      });
    });
  }
  function shell(op, args) { return call('shell', op, args); }

  // The page's clipboard writes go through the host. The web view refuses them, and its switch
  // that would allow them holds for every frame of the page, so plugin frames would get it too.
  if (navigator.clipboard) {
    Object.defineProperty(navigator.clipboard, 'writeText', {
      value: function writeText(text) {
        if (arguments.length < 1) return Promise.reject(new TypeError('writeText: 1 argument required'));
        return shell('clipboard.writeText', { text: String(text) }).then(
          function () { return undefined; },
          function (err) { throw new DOMException(String(err), 'NotAllowedError'); });
      },
      writable: false, configurable: false, enumerable: true,
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: handler must be a function');
    var set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    var entry = function (e) { handler(e); };
    set.add(entry);
    return hostObject.then(function () {
      return function unlisten() { set.delete(entry); };
    });
  }

  function windowHandle(label) {
    return {
      label: label,
      close: function () { return shell('window.close', { label: label }); },
      setTitle: function (title) { return shell('window.setTitle', { label: label, title: title }); },
      setSize: function (width, height) { return shell('window.setSize', { label: label, width: width, height: height }); },
      setIgnoreCursorEvents: function (ignore) { return shell('window.setIgnoreCursorEvents', { label: label, ignore: ignore }); },
      startDragging: function () { return shell('window.startDragging', { label: label }); },
    };
  }

  // System-wide shortcuts: the host reports a press to every window; the one that registered the
  // accelerator runs its handler.
  var shortcutHandlers = new Map(); // accelerator text -> handler
  listen('shortcut:pressed', function (e) {
    var accelerator = e.payload && e.payload.accelerator;
    var handler = shortcutHandlers.get(accelerator);
    if (handler) handler(accelerator);
  });
  var globalShortcut = {
    register: function (accelerator, handler) {
      if (typeof handler !== 'function') return Promise.reject('register: handler must be a function');
      return shell('shortcut.register', { accelerator: accelerator }).then(function () {
        shortcutHandlers.set(accelerator, handler);
        return null;
      });
    },
    unregister: function (accelerator) {
      return shell('shortcut.unregister', { accelerator: accelerator }).then(function () {
        shortcutHandlers.delete(accelerator);
        return null;
      });
    },
    isRegistered: function (accelerator) { return shell('shortcut.isRegistered', { accelerator: accelerator }); },
  };

  // The updater answers at once and reports through events; these turn the reports into the
  // outcome of one call. A call settles on the first report that concerns it.
  function untilReport(op, settle) {
    return new Promise(function (resolve, reject) {
      var entries = [];
      var done = false;
      function finish(fn, value) {
        if (done) return;
        done = true;
        entries.forEach(function (e) { var set = listeners.get(e.event); if (set) set.delete(e.entry); });
        fn(value);
      }
      function on(event, handler) {
        var set = listeners.get(event);
        if (!set) listeners.set(event, (set = new Set()));
        var entry = function (e) { handler(e.payload || {}); };
        set.add(entry);
        entries.push({ event: event, entry: entry });
      }
      settle(on, function (v) { finish(resolve, v); }, function (e) { finish(reject, e); });
      shell(op).catch(function (err) { finish(reject, err); });
    });
  }
  var updater = {
    // Resolves { available: true, version, date, body } or { available: false, status: 'UPTODATE' };
    // rejects with the error text.
    check: function () {
      return untilReport('updater.check', function (on, resolve, reject) {
        on('updater:available', function (p) {
          resolve({ available: true, version: p.version, date: p.date === undefined ? null : p.date, body: p.body === undefined ? null : p.body });
        });
        on('updater:status', function (p) {
          if (p.status === 'UPTODATE') resolve({ available: false, status: 'UPTODATE' });
          else if (p.status === 'ERROR') reject(p.error || 'Error desconocido');
        });
      });
    },
    // Resolves once the new version is in place ("DONE"); rejects with the error text.
    install: function () {
      return untilReport('updater.install', function (on, resolve, reject) {
        on('updater:status', function (p) {
          if (p.status === 'DONE') resolve(null);
          else if (p.status === 'ERROR') reject(p.error || 'Error desconocido');
        });
      });
    },
  };
  var process = { relaunch: function () { return shell('process.relaunch'); } };

  var current = windowHandle(LABEL);
  current.onCloseRequested = function (handler) {
    return listen('window:close-requested', function (e) {
      if (e.payload && e.payload.label === LABEL) handler(e);
    });
  };

  var api = {
    invoke: function (name, args) { return call('invoke', name, args); },
    listen: listen,
    emit: function (event, payload) { return shell('event.emit', { event: event, payload: payload === undefined ? null : payload }); },
    app: { getVersion: function () { return shell('app.getVersion'); } },
    window: current,
    globalShortcut: globalShortcut,
    updater: updater,
    process: process,
    windows: {
      // Rejects with the reason when the window cannot be created (label taken, bad options).
      create: function (label, options) { return shell('window.create', { label: label, options: options || {} }).then(function () { return windowHandle(label); }); },
      getByLabel: function (label) { return shell('window.exists', { label: label }).then(function (exists) { return exists ? windowHandle(label) : null; }); },
    },
  };
  Object.freeze(api.app); Object.freeze(api.windows); Object.freeze(globalShortcut); Object.freeze(updater); Object.freeze(process); Object.freeze(current); Object.freeze(api);
  Object.defineProperty(window, '__ZEFRA_HOST__', { value: api, writable: false, configurable: false, enumerable: false });
})();
