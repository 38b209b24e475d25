/* global window */
// The plugin's side of the Zefra Bridge (v1): say "ready", wait for "init", then make requests
// matched to their answers by requestId. The page runs in a sandboxed frame with no origin of
// its own, so it only ever talks to its parent window.
(function () {
  'use strict';
  var CALL_TIMEOUT_MS = 15000;
  var pending = new Map();
  var seq = 0;
  var initResolve;
  var initialised = new Promise(function (resolve) {
    initResolve = resolve;
  });

  function post(message) {
    window.parent.postMessage(message, '*');
  }

  window.addEventListener('message', function (event) {
    if (event.source !== window.parent) return;
    var m = event.data;
    if (!m || typeof m !== 'object') return;
    if (m.zefra === 'init') {
      initResolve(m);
      return;
    }
    if (m.zefra !== 'rpc-result' && m.zefra !== 'rpc-error') return;
    var waiting = pending.get(m.requestId);
    if (!waiting) return;
    pending.delete(m.requestId);
    window.clearTimeout(waiting.timer);
    if (m.zefra === 'rpc-result') {
      waiting.resolve(m.result);
    } else {
      var error = new Error((m.error && m.error.message) || 'Error del Bridge');
      error.code = m.error && m.error.code;
      waiting.reject(error);
    }
  });

  function call(method, params) {
    seq += 1;
    var requestId = 'req-' + seq + '-' + Date.now().toString(36);
    return new Promise(function (resolve, reject) {
      var timer = window.setTimeout(function () {
        pending.delete(requestId);
        var error = new Error('El host no respondió a ' + method);
        error.code = 'timeout';
        reject(error);
      }, CALL_TIMEOUT_MS);
      pending.set(requestId, { resolve: resolve, reject: reject, timer: timer });
      post({ zefra: 'rpc', requestId: requestId, method: method, params: params });
    });
  }

  /** Copies the interface's theme onto this page, so its CSS can use the same variables. */
  function applyTheme(theme) {
    if (!theme || typeof theme !== 'object') return;
    Object.keys(theme).forEach(function (name) {
      if (name.indexOf('--zefra-') === 0 && typeof theme[name] === 'string') {
        window.document.documentElement.style.setProperty(name, theme[name]);
      }
    });
  }

  window.ZefraBridge = {
    /** Announces the page and resolves with the "init" message (context, granted permissions). */
    start: function () {
      post({ zefra: 'ready' });
      return initialised.then(function (init) {
        applyTheme(init.context && init.context.theme);
        return init;
      });
    },
    call: call,
    toast: function (message) {
      return call('ui.toast', { message: message });
    },
    crash: function (message) {
      post({ zefra: 'crash', message: String(message) });
    },
    applyTheme: applyTheme,
  };
})();
