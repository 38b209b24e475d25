/* global window, document */
// Crew roster: every member of the channel with the post they hold, saved in the plugin's
// storage on the channel ("storage") from the member list the host hands over ("members:read").
(function () {
  'use strict';
  var KEY = 'assignments';
  var MAX_POST = 40;
  var ROLE_NAMES = { owner: 'Dueño', admin: 'Admin', member: 'Miembro' };
  var bridge = window.ZefraBridge;
  var list = document.getElementById('members');
  var summary = document.getElementById('summary');
  var saveButton = document.getElementById('save');
  var errorLine = document.getElementById('error');
  var saved = {};
  var members = [];
  var saving = false;

  function showError(text) {
    errorLine.textContent = text || '';
    errorLine.hidden = !text;
  }

  function initials(name) {
    return (name || '?').trim().slice(0, 2).toUpperCase();
  }

  // What the fields hold now, for the members still in the channel; blank posts are left out.
  function current() {
    var out = {};
    list.querySelectorAll('input[data-user]').forEach(function (input) {
      var post = input.value.trim().slice(0, MAX_POST);
      if (post) out[input.getAttribute('data-user')] = post;
    });
    return out;
  }

  function changed() {
    var now = current();
    var ids = Object.keys(now).concat(Object.keys(saved));
    return ids.some(function (id) {
      return (now[id] || '') !== (saved[id] || '');
    });
  }

  function refreshState() {
    var dirty = changed();
    saveButton.disabled = saving || !dirty;
    var assigned = Object.keys(current()).length;
    summary.textContent = members.length + ' miembros · ' + assigned + ' con puesto' + (dirty ? ' · cambios sin guardar' : '');
    list.querySelectorAll('li[data-user]').forEach(function (li) {
      var id = li.getAttribute('data-user');
      var input = li.querySelector('input');
      li.classList.toggle('changed', input.value.trim() !== (saved[id] || ''));
    });
  }

  function render() {
    list.textContent = '';
    members.forEach(function (m) {
      var li = document.createElement('li');
      li.className = 'member';
      li.setAttribute('data-user', m.id);
      var avatar = document.createElement('span');
      avatar.className = 'avatar';
      if (typeof m.avatarUrl === 'string' && /^https?:\/\//.test(m.avatarUrl)) {
        var img = document.createElement('img');
        img.alt = '';
        img.src = m.avatarUrl;
        img.onerror = function () {
          avatar.textContent = initials(m.username);
        };
        avatar.appendChild(img);
      } else {
        avatar.textContent = initials(m.username);
      }
      var who = document.createElement('span');
      who.className = 'who';
      var name = document.createElement('span');
      name.className = 'name';
      name.textContent = m.username || 'Sin nombre';
      var role = document.createElement('span');
      role.className = 'role';
      role.textContent = ROLE_NAMES[m.role] || 'Miembro';
      who.appendChild(name);
      who.appendChild(role);
      var input = document.createElement('input');
      input.setAttribute('data-user', m.id);
      input.setAttribute('list', 'roles');
      input.setAttribute('aria-label', 'Puesto de ' + (m.username || 'miembro'));
      input.maxLength = MAX_POST;
      input.placeholder = 'Sin puesto';
      input.value = saved[m.id] || '';
      input.addEventListener('input', refreshState);
      li.appendChild(avatar);
      li.appendChild(who);
      li.appendChild(input);
      list.appendChild(li);
    });
    refreshState();
  }

  function save() {
    if (saving || !changed()) return;
    var next = current();
    saving = true;
    refreshState();
    showError('');
    bridge
      .call('storage.set', { key: KEY, value: next })
      .then(function () {
        saved = next;
        var count = Object.keys(next).length;
        return bridge.toast('Tripulación guardada: ' + count + (count === 1 ? ' puesto asignado' : ' puestos asignados'));
      })
      .catch(function (e) {
        showError('No se pudo guardar: ' + e.message);
      })
      .then(function () {
        saving = false;
        refreshState();
      });
  }

  saveButton.addEventListener('click', save);
  document.addEventListener('keydown', function (e) {
    if ((e.ctrlKey || e.metaKey) && e.key === 's') {
      e.preventDefault();
      save();
    }
  });

  bridge
    .start()
    .then(function () {
      return Promise.all([bridge.call('members.list'), bridge.call('storage.get', { key: KEY })]);
    })
    .then(function (answers) {
      members = (Array.isArray(answers[0]) ? answers[0] : []).filter(function (m) {
        return m && typeof m.id === 'string';
      });
      members.sort(function (a, b) {
        return String(a.username).localeCompare(String(b.username), 'es');
      });
      var stored = answers[1];
      saved = {};
      // Posts of people who left the channel go with the next save.
      if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
        members.forEach(function (m) {
          if (Object.prototype.hasOwnProperty.call(stored, m.id) && typeof stored[m.id] === 'string') saved[m.id] = stored[m.id];
        });
      }
      render();
    })
    .catch(function (e) {
      summary.textContent = 'Sin datos';
      showError('No pude cargar la tripulación: ' + e.message);
    });
})();
