/* global ZefraBridge, document, performance */
// Times calls one after the other, inside the bridge's budget of 60 calls in 10 s.
(function () {
  'use strict';
  var CALLS = 28;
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
        document.body.setAttribute('data-times', JSON.stringify(found));
        document.getElementById('state').textContent = 'listo';
      });
  });
})();
