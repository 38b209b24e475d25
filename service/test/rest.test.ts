import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { GOOGLE_SESSIONS_PER_ADDRESS } from '../src/http/google-sessions.js';
import {
  api, createChannel, createRoom, joinChannel, register, signUpViaBroker, startTestService, uniqueName,
  type TestService, type TestUser,
} from './helpers.js';

let svc: TestService;
before(async () => {
  svc = await startTestService();
});
after(async () => {
  await svc.stop();
});

// An 8 by 8 JPEG: pictures are decoded, so a header alone is refused.
const JPEG = 'data:image/jpeg;base64,/9j/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAIAAgDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAT/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFAEBAAAAAAAAAAAAAAAAAAAABf/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/AIADg9//2Q==';

describe('accounts', () => {
  it('registers, logs in, answers me and stores only hashes', async () => {
    const name = uniqueName('ana');
    const reg = await api(svc, 'POST', '/api/auth/register', { username: name, password: 'longenough' });
    assert.equal(reg.status, 201);
    assert.match(reg.body.token, /^[0-9a-f]{64}$/);
    assert.deepEqual(Object.keys(reg.body.user).sort(), ['avatarUrl', 'id', 'username']);

    const login = await api(svc, 'POST', '/api/auth/login', { username: name, password: 'longenough' });
    assert.equal(login.status, 200);
    assert.notEqual(login.body.token, reg.body.token, 'each login gets its own token');

    const me = await api(svc, 'GET', '/api/auth/me', undefined, login.body.token);
    assert.deepEqual(me.body, { id: reg.body.user.id, username: name, avatarUrl: null });

    const row = svc.db.prepare('SELECT password_hash FROM users WHERE id = ?').get(reg.body.user.id) as { password_hash: string };
    assert.match(row.password_hash, /^scrypt\$/);
    const tokens = svc.db.prepare('SELECT token_hash FROM tokens WHERE user_id = ?').all(reg.body.user.id) as { token_hash: string }[];
    assert.equal(tokens.length, 2);
    assert.ok(tokens.every((t) => t.token_hash !== reg.body.token && t.token_hash !== login.body.token), 'no plain token stored');
  });

  it('refuses bad registrations and logins', async () => {
    const taken = await register(svc);
    const cases: [string, string, unknown, number][] = [
      ['register', '/api/auth/register', { username: 'ab', password: 'longenough' }, 400],
      ['register', '/api/auth/register', { username: 'valid_name', password: 'short' }, 400],
      ['register', '/api/auth/register', { username: 'valid_name' }, 400],
      ['register', '/api/auth/register', { username: 123, password: 'longenough' }, 400],
      ['register', '/api/auth/register', { username: taken.username.toUpperCase(), password: 'longenough' }, 409],
      ['login', '/api/auth/login', { username: taken.username, password: 'wrong password' }, 401],
      ['login', '/api/auth/login', { username: 'nobody_here', password: 'longenough' }, 401],
    ];
    for (const [label, path, body, status] of cases) {
      const res = await api(svc, 'POST', path, body);
      assert.equal(res.status, status, `${label} ${JSON.stringify(body)}`);
      assert.equal(typeof res.body.error, 'string');
      assert.ok(!/at .*\.ts|stack/i.test(JSON.stringify(res.body)), 'no stack traces');
    }
  });

  it('answers 401 with an error for missing, unknown, malformed and revoked tokens', async () => {
    const user = await register(svc);
    assert.equal((await api(svc, 'POST', '/api/auth/logout', undefined, user.token)).status, 204);
    const unknown = 'f'.repeat(64);
    for (const token of [undefined, unknown, 'not-hex', user.token]) {
      const res = await api(svc, 'GET', '/api/auth/me', undefined, token);
      assert.equal(res.status, 401, String(token));
      assert.equal(typeof res.body.error, 'string');
    }
  });

  it('updates the profile with validation and keeps the token', async () => {
    const user = await register(svc);
    const other = await register(svc);
    const newName = uniqueName('renamed');
    const ok = await api(svc, 'PATCH', '/api/auth/profile', { username: ` ${newName} `, avatarUrl: 'https://cdn.example/a.png' }, user.token);
    assert.equal(ok.status, 200);
    assert.deepEqual(ok.body, { user: { id: user.id, username: newName, avatarUrl: 'https://cdn.example/a.png' }, token: user.token });
    const cleared = await api(svc, 'PATCH', '/api/auth/profile', { avatarUrl: null }, user.token);
    assert.equal(cleared.body.user.avatarUrl, null);

    const refusals: [unknown, number][] = [
      [{ username: 'x' }, 400],
      [{ username: 'y'.repeat(33) }, 400],
      [{ username: other.username }, 409],
      [{ avatarUrl: 'http://insecure.example/a.png' }, 400],
      [{ avatarUrl: 'data:image/png;base64,' + 'A'.repeat(200_000) }, 400],
      [{}, 400],
    ];
    for (const [body, status] of refusals) {
      const res = await api(svc, 'PATCH', '/api/auth/profile', body, user.token);
      assert.equal(res.status, status, JSON.stringify(body).slice(0, 80));
      assert.equal(typeof res.body.error, 'string');
    }
    assert.equal((await api(svc, 'GET', '/api/auth/me', undefined, user.token)).body.username, newName, 'refusals changed nothing');
  });
});

describe('development Google sign-in broker', () => {
  it('creates an account for an unknown name and signs in a known one', async () => {
    const name = uniqueName('pilot');
    const first = await signUpViaBroker(svc, name);
    assert.equal(first.username, name);
    const again = await signUpViaBroker(svc, name);
    assert.equal(again.id, first.id);
    assert.notEqual(again.token, first.token);
    assert.equal((await api(svc, 'GET', '/api/auth/me', undefined, again.token)).body.id, first.id);
  });

  it('shows an obviously development page and answers pending, then done once', async () => {
    const sessionId = crypto.randomUUID();
    const page = await fetch(`${svc.url}/api/auth/google/start?session_id=${sessionId}`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type') ?? '', /text\/html/);
    const html = await page.text();
    assert.match(html, /DESARROLLO/);
    assert.ok(html.includes(`value="${sessionId}"`));

    assert.deepEqual((await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`)).body, { status: 'pending' });
    const done = await fetch(`${svc.url}/api/auth/google/complete`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ session_id: sessionId, username: uniqueName('g') }).toString(),
    });
    assert.equal(done.status, 200);
    const poll = await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`);
    assert.equal(poll.body.status, 'done');
    assert.match(poll.body.token, /^[0-9a-f]{64}$/);
    assert.equal(typeof poll.body.user.id, 'string');
    assert.deepEqual((await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`)).body, { status: 'pending' }, 'forgotten');
  });

  it('bounds pending sign-ins per client address, so one address cannot lock everyone out', async () => {
    const start = (sessionId: string, remoteAddress: string) =>
      svc.app.inject({ method: 'GET', url: `/api/auth/google/start?session_id=${sessionId}`, remoteAddress });
    const flooder = '192.0.2.10';
    const held: string[] = [];
    for (let i = 0; i < GOOGLE_SESSIONS_PER_ADDRESS; i++) {
      held.push(crypto.randomUUID());
      assert.equal((await start(held[i]!, flooder)).statusCode, 200);
    }
    const refused = await start(crypto.randomUUID(), flooder);
    assert.equal(refused.statusCode, 429);
    assert.match(refused.body, /Demasiados inicios de sesión pendientes/);
    assert.equal((await start(crypto.randomUUID(), '192.0.2.11')).statusCode, 200, 'another address still signs in');
    await signUpViaBroker(svc);

    const done = await svc.app.inject({
      method: 'POST', url: '/api/auth/google/complete', remoteAddress: flooder,
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      payload: new URLSearchParams({ session_id: held[0]!, username: uniqueName('g') }).toString(),
    });
    assert.equal(done.statusCode, 200);
    assert.equal((await start(crypto.randomUUID(), flooder)).statusCode, 200, 'completing freed a slot');
    assert.equal((await start(crypto.randomUUID(), flooder)).statusCode, 429);
  });

  it('refuses bad session ids, unopened sessions and password accounts without their password', async () => {
    assert.equal((await api(svc, 'GET', '/api/auth/google/poll?session_id=bad')).status, 400);
    assert.equal((await api(svc, 'GET', '/api/auth/google/poll')).status, 400);
    assert.equal((await fetch(`${svc.url}/api/auth/google/start?session_id=%3Cscript%3E`)).status, 400);

    const post = (session_id: string, username: string, password?: string) => fetch(`${svc.url}/api/auth/google/complete`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ session_id, username, ...(password ? { password } : {}) }).toString(),
    });
    assert.equal((await post(crypto.randomUUID(), uniqueName())).status, 400, 'session never opened');

    const withPassword = await register(svc);
    const sessionId = crypto.randomUUID();
    await fetch(`${svc.url}/api/auth/google/start?session_id=${sessionId}`);
    assert.equal((await post(sessionId, withPassword.username)).status, 401);
    assert.deepEqual((await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`)).body, { status: 'pending' });
    assert.equal((await post(sessionId, withPassword.username, 'correct horse 1')).status, 200);
    assert.equal((await api(svc, 'GET', `/api/auth/google/poll?session_id=${sessionId}`)).body.user.id, withPassword.id);
  });
});

describe('channels, rooms and roles', () => {
  let owner: TestUser;
  let member: TestUser;
  let outsider: TestUser;
  let channel: { id: string; invite_code: string };

  before(async () => {
    owner = await register(svc);
    member = await register(svc);
    outsider = await register(svc);
    channel = await createChannel(svc, owner, '  Flota Roja  ');
    await joinChannel(svc, member, channel.invite_code);
  });

  it('creates channels with the caller-specific fields and lists them', async () => {
    const list = await api(svc, 'GET', '/api/channels', undefined, owner.token);
    const mine = list.body.find((c: { id: string }) => c.id === channel.id);
    assert.deepEqual(Object.keys(mine).sort(), ['id', 'image_url', 'invite_code', 'is_owner', 'my_permissions', 'my_role', 'name', 'owner_id']);
    assert.equal(mine.name, 'Flota Roja');
    assert.equal(mine.my_role, 'owner');
    assert.equal(mine.is_owner, true);
    assert.equal(mine.my_permissions.length, 11);

    const theirs = (await api(svc, 'GET', '/api/channels', undefined, member.token)).body.find((c: { id: string }) => c.id === channel.id);
    assert.equal(theirs.my_role, 'member');
    assert.equal(theirs.is_owner, false);
    assert.deepEqual(theirs.my_permissions, []);
    assert.equal(theirs.owner_id, owner.id);
    assert.deepEqual((await api(svc, 'GET', '/api/channels', undefined, outsider.token)).body, []);
  });

  it('joins by invite code, trimmed, and refuses bad codes and repeats', async () => {
    const c = await createChannel(svc, owner, 'Otro');
    const u = await register(svc);
    const ok = await api(svc, 'POST', '/api/channels/join', { invite_code: ` ${c.invite_code.toLowerCase()} ` }, u.token);
    assert.equal(ok.status, 200);
    assert.equal(ok.body.id, c.id);
    assert.equal(ok.body.my_role, 'member');
    assert.equal((await api(svc, 'POST', '/api/channels/join', { invite_code: c.invite_code }, u.token)).status, 409);
    assert.equal((await api(svc, 'POST', '/api/channels/join', { invite_code: 'NOPE' }, u.token)).status, 404);
    assert.equal((await api(svc, 'POST', '/api/channels/join', { invite_code: '   ' }, u.token)).status, 404);
    assert.equal((await api(svc, 'POST', '/api/channels', { name: '' }, u.token)).status, 400);
    assert.equal((await api(svc, 'POST', '/api/channels', { name: 'x'.repeat(65) }, u.token)).status, 400);
  });

  it('runs the room life cycle: roots, children, command room, tactical fields, deletion', async () => {
    const base = `/api/channels/${channel.id}/rooms`;
    const lobby = (await api(svc, 'POST', base, { name: 'Lobby', parentId: null }, owner.token)).body;
    assert.deepEqual(lobby, {
      id: lobby.id, channel_id: channel.id, name: 'Lobby', parent_id: null, is_command: false,
      tactical_ship_id: null, tactical_view_mode: null,
    });
    const ship = (await api(svc, 'POST', base, { name: 'Carrack', parentId: null }, owner.token)).body;
    const bridge = await api(svc, 'POST', base, { name: 'Bridge', parentId: ship.id }, owner.token);
    assert.equal(bridge.status, 201);
    assert.equal(bridge.body.parent_id, ship.id);
    assert.equal((await api(svc, 'POST', base, { name: 'Deep', parentId: bridge.body.id }, owner.token)).status, 400, 'no grandchildren');
    assert.equal((await api(svc, 'POST', base, { name: 'X', parentId: 'missing' }, owner.token)).status, 404);

    const renamed = await api(svc, 'PATCH', `${base}/${ship.id}`, { name: ' Carrack II ' }, owner.token);
    assert.equal(renamed.body.name, 'Carrack II');
    assert.equal((await api(svc, 'PATCH', `${base}/${lobby.id}`, { isCommand: true }, owner.token)).body.is_command, true);
    assert.equal((await api(svc, 'PATCH', `${base}/${ship.id}`, { isCommand: true }, owner.token)).body.is_command, true);
    const afterSwitch = (await api(svc, 'GET', base, undefined, member.token)).body;
    assert.deepEqual(afterSwitch.filter((r: { is_command: boolean }) => r.is_command).map((r: { id: string }) => r.id), [ship.id], 'one command room');
    assert.equal((await api(svc, 'PATCH', `${base}/${bridge.body.id}`, { isCommand: true }, owner.token)).status, 400, 'children are never command');

    const tactical = await api(svc, 'PATCH', `${base}/${ship.id}`, { tacticalShipId: 'carrack', tacticalViewMode: 'side' }, owner.token);
    assert.equal(tactical.body.tactical_ship_id, 'carrack');
    assert.equal(tactical.body.tactical_view_mode, 'side');
    assert.equal((await api(svc, 'PATCH', `${base}/${ship.id}`, { tacticalViewMode: 'diagonal' }, owner.token)).status, 400);
    assert.equal((await api(svc, 'PATCH', `${base}/${ship.id}`, { tacticalViewMode: null }, owner.token)).body.tactical_view_mode, null);
    assert.equal((await api(svc, 'PATCH', `${base}/${ship.id}`, {}, owner.token)).status, 400);

    assert.deepEqual((await api(svc, 'GET', base, undefined, owner.token)).body.map((r: { name: string }) => r.name), ['Lobby', 'Carrack II', 'Bridge']);
    assert.equal((await api(svc, 'DELETE', `${base}/${ship.id}`, undefined, owner.token)).status, 204);
    assert.deepEqual((await api(svc, 'GET', base, undefined, owner.token)).body.map((r: { name: string }) => r.name), ['Lobby'], 'root took its child');
    assert.equal((await api(svc, 'DELETE', `${base}/${ship.id}`, undefined, owner.token)).status, 404);
  });

  it('refuses outsiders and members without permission, and answers unknown ids with 404', async () => {
    const room = await createRoom(svc, owner, channel.id, 'Hangar');
    const c = `/api/channels/${channel.id}`;
    const memberRefusals: [string, string, unknown?][] = [
      ['POST', `${c}/rooms`, { name: 'Nope', parentId: null }],
      ['PATCH', `${c}/rooms/${room.id}`, { name: 'Nope' }],
      ['DELETE', `${c}/rooms/${room.id}`],
      ['PATCH', c, { name: 'Nope' }],
      ['DELETE', c],
      ['DELETE', `${c}/members/${owner.id}`],
      ['PATCH', `${c}/members/${owner.id}`, { role: 'member' }],
      ['POST', `${c}/roles`, { name: 'Nope', color: null, permissions: [] }],
    ];
    for (const [method, path, body] of memberRefusals) {
      const res = await api(svc, method, path, body, member.token);
      assert.equal(res.status, 403, `member ${method} ${path}`);
      assert.equal(typeof res.body.error, 'string');
    }
    for (const [method, path] of [['GET', `${c}/rooms`], ['GET', `${c}/members`], ['GET', `${c}/roles`], ['GET', `${c}/member-roles`], ['POST', `${c}/leave`]]) {
      assert.equal((await api(svc, method!, path!, undefined, outsider.token)).status, 403, `outsider ${method} ${path}`);
    }
    assert.equal((await api(svc, 'GET', '/api/channels/no-such-channel/rooms', undefined, owner.token)).status, 404);
    assert.equal((await api(svc, 'PATCH', `${c}/rooms/no-such-room`, { name: 'x' }, owner.token)).status, 404);
    assert.equal((await api(svc, 'GET', '/api/no/such/path', undefined, owner.token)).status, 404);
  });

  it('grants room management through a role and takes it away again', async () => {
    const roles = `/api/channels/${channel.id}/roles`;
    const role = await api(svc, 'POST', roles, { name: 'Ingeniero', color: '#22c55e', permissions: ['manage_rooms', 'move_members'] }, owner.token);
    assert.equal(role.status, 201);
    assert.deepEqual(Object.keys(role.body).sort(), ['color', 'id', 'isEveryone', 'name', 'permissions', 'position']);
    assert.equal(role.body.isEveryone, false);
    assert.deepEqual(role.body.permissions, ['manage_rooms', 'move_members']);

    const assign = `/api/channels/${channel.id}/members/${member.id}/roles`;
    assert.equal((await api(svc, 'PUT', assign, { roleIds: [role.body.id] }, owner.token)).status, 204);
    const mine = (await api(svc, 'GET', '/api/channels', undefined, member.token)).body.find((c: { id: string }) => c.id === channel.id);
    assert.deepEqual(mine.my_permissions, ['manage_rooms', 'move_members']);
    const made = await api(svc, 'POST', `/api/channels/${channel.id}/rooms`, { name: 'Taller', parentId: null }, member.token);
    assert.equal(made.status, 201);
    assert.deepEqual((await api(svc, 'GET', `/api/channels/${channel.id}/member-roles`, undefined, member.token)).body[member.id], [role.body.id]);

    assert.equal((await api(svc, 'PUT', assign, { roleIds: [] }, owner.token)).status, 204);
    assert.equal((await api(svc, 'POST', `/api/channels/${channel.id}/rooms`, { name: 'Otra', parentId: null }, member.token)).status, 403);
  });

  it('keeps the base role: created with the channel, never renamed or deleted, its permissions apply to all', async () => {
    const c = await createChannel(svc, owner, 'Base');
    const u = await register(svc);
    await joinChannel(svc, u, c.invite_code);
    const roles = (await api(svc, 'GET', `/api/channels/${c.id}/roles`, undefined, u.token)).body;
    assert.equal(roles.length, 1);
    const base = roles[0];
    assert.equal(base.isEveryone, true);
    const path = `/api/channels/${c.id}/roles/${base.id}`;
    assert.equal((await api(svc, 'PATCH', path, { name: 'Renamed' }, owner.token)).status, 400);
    assert.equal((await api(svc, 'DELETE', path, undefined, owner.token)).status, 400);
    assert.equal((await api(svc, 'PUT', `/api/channels/${c.id}/members/${u.id}/roles`, { roleIds: [base.id] }, owner.token)).status, 400);
    const updated = await api(svc, 'PATCH', path, { permissions: ['manage_events', 'create_invite'] }, owner.token);
    assert.deepEqual(updated.body.permissions, ['create_invite', 'manage_events'], 'canonical order');
    const mine = (await api(svc, 'GET', '/api/channels', undefined, u.token)).body.find((x: { id: string }) => x.id === c.id);
    assert.deepEqual(mine.my_permissions, ['create_invite', 'manage_events']);
  });

  it('validates roles and sorts them highest first', async () => {
    const c = await createChannel(svc, owner, 'Roles');
    const path = `/api/channels/${c.id}/roles`;
    const a = (await api(svc, 'POST', path, { name: 'A', color: '#5865f2', permissions: [] }, owner.token)).body;
    const b = (await api(svc, 'POST', path, { name: 'B', color: null, permissions: [] }, owner.token)).body;
    assert.ok(b.position > a.position);
    assert.deepEqual((await api(svc, 'GET', path, undefined, owner.token)).body.map((r: { name: string }) => r.name), ['B', 'A', '@everyone']);
    const bad: unknown[] = [
      { name: '', color: null, permissions: [] },
      { name: 'x'.repeat(41), color: null, permissions: [] },
      { name: 'ok', color: 'blue', permissions: [] },
      { name: 'ok', color: null, permissions: ['launch_missiles'] },
      { color: null, permissions: [] },
    ];
    for (const body of bad) assert.equal((await api(svc, 'POST', path, body, owner.token)).status, 400, JSON.stringify(body));
    assert.equal((await api(svc, 'PATCH', `${path}/${a.id}`, { name: 'A2' }, owner.token)).body.name, 'A2');
    assert.equal((await api(svc, 'PATCH', `${path}/${a.id}`, { color: '#EF4444' }, owner.token)).body.color, '#ef4444');
    assert.equal((await api(svc, 'DELETE', `${path}/${a.id}`, undefined, owner.token)).status, 204);
    assert.equal((await api(svc, 'DELETE', `${path}/${a.id}`, undefined, owner.token)).status, 404);
    assert.equal((await api(svc, 'GET', '/api/channels/permissions', undefined, owner.token)).body.permissions.length, 11);
  });

  it('stops role managers from granting permissions they lack', async () => {
    const c = await createChannel(svc, owner, 'Escalada');
    const u = await register(svc);
    await joinChannel(svc, u, c.invite_code);
    const path = `/api/channels/${c.id}/roles`;
    const managers = (await api(svc, 'POST', path, { name: 'Gestores', color: null, permissions: ['manage_roles'] }, owner.token)).body;
    const admins = (await api(svc, 'POST', path, { name: 'Todo', color: null, permissions: ['manage_channel'] }, owner.token)).body;
    await api(svc, 'PUT', `/api/channels/${c.id}/members/${u.id}/roles`, { roleIds: [managers.id] }, owner.token);

    assert.equal((await api(svc, 'POST', path, { name: 'Mio', color: null, permissions: ['manage_channel'] }, u.token)).status, 403);
    assert.equal((await api(svc, 'PATCH', `${path}/${managers.id}`, { permissions: ['manage_roles', 'manage_channel'] }, u.token)).status, 403);
    assert.equal((await api(svc, 'PUT', `/api/channels/${c.id}/members/${u.id}/roles`, { roleIds: [managers.id, admins.id] }, u.token)).status, 403);
    const own = await api(svc, 'POST', path, { name: 'Mio', color: null, permissions: ['manage_roles'] }, u.token);
    assert.equal(own.status, 201, 'granting what one holds is fine');
  });

  it('stops role managers from taking away permissions they lack, by editing or deleting a role', async () => {
    const c = await createChannel(svc, owner, 'Recorte');
    const u = await register(svc);
    await joinChannel(svc, u, c.invite_code);
    const path = `/api/channels/${c.id}/roles`;
    const create = async (name: string, permissions: string[]) =>
      (await api(svc, 'POST', path, { name, color: null, permissions }, owner.token)).body as { id: string; name: string };
    const managers = await create('Gestores', ['manage_roles', 'create_invite']);
    const movers = await create('Movedores', ['move_members']);
    const mixed = await create('Mixto', ['create_invite', 'move_members']);
    const invites = await create('Invitaciones', ['create_invite']);
    const empty = await create('Nada', []);
    await api(svc, 'PUT', `/api/channels/${c.id}/members/${u.id}/roles`, { roleIds: [managers.id] }, owner.token);

    const cases: [string, { id: string; name: string }, unknown, number, string?][] = [
      ['PATCH', movers, { permissions: [] }, 403, 'No podés quitar permisos que no tenés'],
      ['PATCH', mixed, { permissions: ['create_invite'] }, 403, 'No podés quitar permisos que no tenés'],
      ['DELETE', movers, undefined, 403, 'No podés borrar roles con permisos que no tenés'],
      ['DELETE', mixed, undefined, 403, 'No podés borrar roles con permisos que no tenés'],
      ['PATCH', mixed, { name: 'Mixto 2', permissions: ['move_members'] }, 200],
      ['PATCH', invites, { permissions: [] }, 200],
      ['DELETE', invites, undefined, 204],
      ['DELETE', empty, undefined, 204],
    ];
    for (const [method, role, body, status, error] of cases) {
      const res = await api(svc, method, `${path}/${role.id}`, body, u.token);
      assert.equal(res.status, status, `${method} ${role.name} ${JSON.stringify(body)}`);
      if (error) assert.equal(res.body.error, error);
    }
    const left = (await api(svc, 'GET', path, undefined, owner.token)).body as { id: string; name: string; permissions: string[] }[];
    assert.deepEqual(left.map((r) => [r.name, r.permissions]), [
      ['Mixto 2', ['move_members']], ['Movedores', ['move_members']], ['Gestores', ['manage_roles', 'create_invite']],
      ['@everyone', []],
    ], 'refusals changed nothing; keeping what one lacks while dropping what one holds is fine');
    assert.equal((await api(svc, 'DELETE', `${path}/${movers.id}`, undefined, owner.token)).status, 204, 'the owner may');
  });

  it('manages members: ranks, kicks, leaving and deleting', async () => {
    const c = await createChannel(svc, owner, 'Miembros');
    const admin = await register(svc);
    const plain = await register(svc);
    await joinChannel(svc, admin, c.invite_code);
    await joinChannel(svc, plain, c.invite_code);
    const members = `/api/channels/${c.id}/members`;

    assert.equal((await api(svc, 'PATCH', `${members}/${admin.id}`, { role: 'admin' }, owner.token)).status, 204);
    assert.equal((await api(svc, 'PATCH', `${members}/${admin.id}`, { role: 'owner' }, owner.token)).status, 400);
    const list = (await api(svc, 'GET', members, undefined, plain.token)).body;
    assert.deepEqual(list.map((m: { id: string; role: string }) => [m.id, m.role]), [[owner.id, 'owner'], [admin.id, 'admin'], [plain.id, 'member']]);
    assert.deepEqual(Object.keys(list[0]).sort(), ['avatarUrl', 'id', 'role', 'username']);

    // The picture is stored apart; the record names where it is served.
    assert.match((await api(svc, 'PATCH', `/api/channels/${c.id}`, { name: 'Renombrado', imageUrl: JPEG }, admin.token)).body.image_url,
      new RegExp(`^/api/channels/${c.id}/image\\?v=[0-9a-f]{16}$`));
    assert.equal((await api(svc, 'PATCH', `/api/channels/${c.id}`, { imageUrl: 'data:image/png;base64,iVBO' }, admin.token)).status, 400);
    assert.equal((await api(svc, 'PATCH', `/api/channels/${c.id}`, { imageUrl: null }, admin.token)).body.image_url, null);

    assert.equal((await api(svc, 'DELETE', `${members}/${owner.id}`, undefined, admin.token)).status, 403, 'admins cannot kick the owner');
    assert.equal((await api(svc, 'PATCH', `${members}/${owner.id}`, { role: 'member' }, admin.token)).status, 403);
    assert.equal((await api(svc, 'DELETE', `${members}/${plain.id}`, undefined, admin.token)).status, 204);
    assert.equal((await api(svc, 'GET', `/api/channels/${c.id}/rooms`, undefined, plain.token)).status, 403, 'kicked');
    assert.equal((await api(svc, 'DELETE', `${members}/${plain.id}`, undefined, admin.token)).status, 404);

    assert.equal((await api(svc, 'POST', `/api/channels/${c.id}/leave`, undefined, owner.token)).status, 409);
    assert.equal((await api(svc, 'POST', `/api/channels/${c.id}/leave`, undefined, admin.token)).status, 204);
    assert.equal((await api(svc, 'GET', '/api/channels', undefined, admin.token)).body.some((x: { id: string }) => x.id === c.id), false);

    await createRoom(svc, owner, c.id, 'Sala');
    assert.equal((await api(svc, 'DELETE', `/api/channels/${c.id}`, undefined, owner.token)).status, 204);
    assert.equal((await api(svc, 'GET', `/api/channels/${c.id}/rooms`, undefined, owner.token)).status, 404);
    const left = svc.db.prepare('SELECT COUNT(*) AS n FROM rooms WHERE channel_id = ?').get(c.id) as { n: number };
    assert.equal(left.n, 0, 'rooms went with the channel');
  });
});

describe('HTTP plumbing', () => {
  it('allows the desktop origin and browser test origins, with preflight for PATCH', async () => {
    for (const origin of ['zefra://app', 'http://127.0.0.1:5173']) {
      const res = await fetch(`${svc.url}/api/auth/profile`, {
        method: 'OPTIONS',
        headers: { origin, 'access-control-request-method': 'PATCH', 'access-control-request-headers': 'authorization,content-type' },
      });
      assert.equal(res.status, 204);
      assert.equal(res.headers.get('access-control-allow-origin'), origin);
      assert.match(res.headers.get('access-control-allow-methods') ?? '', /PATCH/);
      assert.match(res.headers.get('access-control-allow-headers') ?? '', /Authorization/);
    }
    const evil = await fetch(`${svc.url}/api/channels`, { headers: { origin: 'https://evil.example' } });
    assert.equal(evil.headers.get('access-control-allow-origin'), null);
  });

  it('applies the same origins to the realtime long-polling transport', async () => {
    const open = (origin: string) => fetch(`${svc.url}/socket.io/?EIO=4&transport=polling`, { headers: { origin } });
    const ok = await open('zefra://app');
    assert.equal(ok.status, 200);
    assert.equal(ok.headers.get('access-control-allow-origin'), 'zefra://app');
    assert.equal((await open('https://evil.example')).headers.get('access-control-allow-origin'), null);
  });

  it('answers malformed JSON and wrong types with 400 and an error text only', async () => {
    const user = await register(svc);
    const res = await fetch(`${svc.url}/api/channels`, {
      method: 'POST', headers: { 'content-type': 'application/json', authorization: `Bearer ${user.token}` }, body: '{"name":',
    });
    assert.equal(res.status, 400);
    const body = await res.json() as Record<string, unknown>;
    assert.deepEqual(Object.keys(body), ['error']);
    const typed = await api(svc, 'POST', '/api/channels', { name: ['array'] }, user.token);
    assert.equal(typed.status, 400);
    assert.deepEqual(Object.keys(typed.body), ['error']);
  });
});
