/* global window, document */
// Operation timer: named countdowns kept in the plugin's storage on the channel, so they go on
// across reloads and every member sees the same ones; a notification when one ends.
(function () {
  'use strict';
  var KEY = 'timers';
  var MAX_TIMERS = 20;
  var MAX_MS = 24 * 60 * 60 * 1000;
  var REFRESH_MS = 10000;
  var bridge = window.ZefraBridge;
  var form = document.getElementById('new');
  var nameField = document.getElementById('name');
  var minutesField = document.getElementById('minutes');
  var secondsField = document.getElementById('seconds');
  var list = document.getElementById('timers');
  var empty = document.getElementById('empty');
  var errorLine = document.getElementById('error');
  // { id, name, durationMs, endsAt (ms since the epoch) or null while paused, leftMs while paused }
  var timers = [];
  // Ends already told about on this page; those that ended before it opened are not told again.
  var told = new Set();
  var writing = false;

  function showError(text) {
    errorLine.textContent = text || '';
    errorLine.hidden = !text;
  }

  function leftOf(t, now) {
    if (t.endsAt === null) return Math.max(0, t.leftMs);
    return Math.max(0, t.endsAt - now);
  }

  function format(ms) {
    var total = Math.ceil(ms / 1000);
    var h = Math.floor(total / 3600);
    var m = Math.floor((total % 3600) / 60);
    var s = total % 60;
    var two = function (n) {
      return (n < 10 ? '0' : '') + n;
    };
    return (h > 0 ? h + ':' + two(m) : two(m)) + ':' + two(s);
  }

  // Stored data is whatever the channel holds: only well-formed timers are kept.
  function readStored(value) {
    if (!Array.isArray(value)) return [];
    return value
      .filter(function (t) {
        return t && typeof t.id === 'string' && typeof t.name === 'string' && typeof t.durationMs === 'number' &&
          (typeof t.endsAt === 'number' || (t.endsAt === null && typeof t.leftMs === 'number'));
      })
      .slice(0, MAX_TIMERS);
  }

  function persist() {
    writing = true;
    return bridge
      .call('storage.set', { key: KEY, value: timers })
      .then(function () {
        showError('');
      })
      .catch(function (e) {
        showError('No se pudo guardar: ' + e.message);
      })
      .then(function () {
        writing = false;
      });
  }

  function button(text, onClick) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', onClick);
    return b;
  }

  // What the last render drew per timer, so the clock updates the text without rebuilding
  // buttons under the pointer.
  var drawn = new Map();

  function render() {
    var now = Date.now();
    drawn = new Map();
    list.textContent = '';
    empty.hidden = timers.length > 0;
    timers.forEach(function (t) {
      var left = leftOf(t, now);
      var li = document.createElement('li');
      li.className = 'timer' + (left === 0 ? ' done' : '') + (t.endsAt === null && left > 0 ? ' paused' : '');
      var name = document.createElement('span');
      name.className = 'timer-name';
      name.textContent = t.name;
      var shown = document.createElement('span');
      shown.className = 'timer-left';
      shown.textContent = left === 0 ? 'Terminado' : format(left);
      var actions = document.createElement('span');
      actions.className = 'timer-actions';
      if (left > 0) {
        actions.appendChild(button(t.endsAt === null ? 'Seguir' : 'Pausar', function () {
          var at = Date.now();
          if (t.endsAt === null) {
            t.endsAt = at + t.leftMs;
            delete t.leftMs;
          } else {
            t.leftMs = leftOf(t, at);
            t.endsAt = null;
          }
          render();
          persist();
        }));
      }
      actions.appendChild(button('Reiniciar', function () {
        t.endsAt = Date.now() + t.durationMs;
        delete t.leftMs;
        told.delete(t.id);
        render();
        persist();
      }));
      actions.appendChild(button('Quitar', function () {
        timers = timers.filter(function (x) {
          return x !== t;
        });
        render();
        persist();
      }));
      var bar = document.createElement('span');
      bar.className = 'timer-bar';
      var fill = document.createElement('span');
      fill.style.width = (t.durationMs > 0 ? (100 * left) / t.durationMs : 0) + '%';
      bar.appendChild(fill);
      li.appendChild(name);
      li.appendChild(shown);
      li.appendChild(actions);
      li.appendChild(bar);
      list.appendChild(li);
      drawn.set(t.id, { shown: shown, fill: fill, done: left === 0 });
    });
  }

  function update() {
    var now = Date.now();
    for (var i = 0; i < timers.length; i++) {
      var t = timers[i];
      var d = drawn.get(t.id);
      var left = leftOf(t, now);
      if (!d || d.done !== (left === 0)) return render();
      d.shown.textContent = left === 0 ? 'Terminado' : format(left);
      d.fill.style.width = (t.durationMs > 0 ? (100 * left) / t.durationMs : 0) + '%';
    }
  }

  function tick() {
    var now = Date.now();
    timers.forEach(function (t) {
      if (leftOf(t, now) === 0 && !told.has(t.id)) {
        told.add(t.id);
        bridge.toast('⏱ Terminó «' + t.name + '»').catch(function () {
          // A missed notification leaves the timer shown as ended.
        });
      }
    });
    update();
  }

  function load(first) {
    return bridge.call('storage.get', { key: KEY }).then(function (value) {
      // A save on its way is newer than what the channel held a moment ago.
      if (writing) return;
      var next = readStored(value);
      if (!first && JSON.stringify(next) === JSON.stringify(timers)) return;
      timers = next;
      if (first) {
        var now = Date.now();
        timers.forEach(function (t) {
          if (leftOf(t, now) === 0) told.add(t.id);
        });
      }
      render();
    });
  }

  form.addEventListener('submit', function (e) {
    e.preventDefault();
    var name = nameField.value.trim();
    var ms = ((parseInt(minutesField.value, 10) || 0) * 60 + (parseInt(secondsField.value, 10) || 0)) * 1000;
    if (!name) return showError('Poné un nombre a la cuenta regresiva.');
    if (ms <= 0) return showError('La duración tiene que ser mayor que cero.');
    if (ms > MAX_MS) return showError('La duración máxima es de 24 horas.');
    if (timers.length >= MAX_TIMERS) return showError('Máximo ' + MAX_TIMERS + ' cuentas regresivas.');
    showError('');
    timers.push({ id: Date.now().toString(36) + Math.random().toString(36).slice(2, 8), name: name, durationMs: ms, endsAt: Date.now() + ms });
    nameField.value = '';
    render();
    persist();
  });

  bridge
    .start()
    .then(function () {
      return load(true);
    })
    .then(function () {
      window.setInterval(tick, 250);
      window.setInterval(function () {
        load(false).catch(function () {
          // The next refresh tries again.
        });
      }, REFRESH_MS);
    })
    .catch(function (e) {
      showError('No pude cargar las cuentas regresivas: ' + e.message);
    });
})();
