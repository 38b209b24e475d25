/* global ZefraBridge */
// What a plugin tries that it must not get: the program's page and storage, an undeclared
// permission, and more calls than the bridge allows. The findings go into the page for the test.
(function () {
  'use strict';
  var found = {};
  function attempt(name, fn) {
    try {
      found[name] = fn();
    } catch (e) {
      found[name] = 'blocked';
    }
  }
  ZefraBridge.start().then(function () {
    attempt('parentDocument', function () {
      return typeof window.parent.document.title;
    });
    attempt('storage', function () {
      return typeof window.localStorage.length;
    });
    var codeOf = function (p) {
      return p.then(
        function () {
          return 'ok';
        },
        function (e) {
          return e.code;
        },
      );
    };
    return codeOf(ZefraBridge.call('storage.get', { key: 'x' })).then(function (storageCall) {
      found.storageCall = storageCall;
      var calls = [];
      for (var i = 0; i < 70; i++) calls.push(codeOf(ZefraBridge.call('app.getContext')));
      return Promise.all(calls).then(function (codes) {
        found.calls = codes;
        document.getElementById('state').textContent = 'listo';
        document.body.setAttribute('data-found', JSON.stringify(found));
      });
    });
  });
})();
