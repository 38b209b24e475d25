/* global ZefraBridge, document, performance */
// Times calls one after the other, inside the bridge's budget of 60 calls in 10 s (the toast is one more).
(function () {
  'use strict';
  var CALLS = 29;
  function timeCalls(method, params, times) {
    var chain = Promise.resolve();
    for (var i = 0; i < CALLS; i++) {
      chain = chain.then(function () {
        var start = performance.now();
        return ZefraBridge.call(method, params).then(function () {
          times.push(performance.now() - start);
        });
      });
    }
    return chain;
  }
  ZefraBridge.start().then(function () {
    var found = { context: [], storage: [] };
    return timeCalls('app.getContext', undefined, found.context)
      .then(function () {
        return timeCalls('storage.get', { key: 'bench' }, found.storage);
      })
      .then(function () {
        // Told to the program as a notification, so the benchmark reads it from the program's page
        // in either engine (the host's debugging protocol does not list the plugin's frame).
        var summary = {};
        Object.keys(found).forEach(function (k) {
          var s = found[k].slice().sort(function (a, b) { return a - b; });
          var at = function (p) { return Math.round(s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)] * 100) / 100; };
          summary[k] = [at(0.5), at(0.95)];
        });
        document.getElementById('state').textContent = 'listo';
        return ZefraBridge.toast('bench ' + JSON.stringify(summary));
      });
  });
})();
