import assert from 'node:assert/strict';
import type { AddressInfo } from 'node:net';
import { PassThrough } from 'node:stream';
import { after, before, describe, it } from 'node:test';
import { loadConfig } from '../src/config.js';
import { openDatabase } from '../src/db.js';
import { FailureBackoff, SignInLimits, waitText } from '../src/domain/sign-in-limits.js';
import { RateLimiter } from '../src/domain/messages.js';
import { checkName, checkUsername } from '../src/domain/validation.js';
import { createHttpApp } from '../src/http/app.js';
import { GoogleSessions } from '../src/http/google-sessions.js';
import { noopNotifier } from '../src/notifier.js';
import { createStores } from '../src/store/stores.js';
import {
  api, Client, createChannel, createRoom, joinChannel, register, serviceForTests, signUpViaBroker, startTestService,
  uniqueName, type TestService, type TestUser,
} from './helpers.js';

const DAY = 86_400_000;

/** Submits the broker's form; answers the status, the Retry-After header and the page. */
async function brokerSignIn(url: string, username: string, password?: string) {
  const sessionId = crypto.randomUUID();
  const start = await fetch(`${url}/api/auth/google/start?session_id=${sessionId}`);
  assert.equal(start.status, 200);
  const form: Record<string, string> = { session_id: sessionId, username };
  if (password !== undefined) form.password = password;
  const res = await fetch(`${url}/api/auth/google/complete`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(form).toString(),
  });
  const poll = await api({ url }, 'GET', `/api/auth/google/poll?session_id=${sessionId}`);
  return { status: res.status, retryAfter: res.headers.get('retry-after'), page: await res.text(), poll: poll.body };
}

const decodeEntities = (html: string) => html.replace(/&#39;/g, "'").replace(/&quot;/g, '"').replace(/&amp;/g, '&');

describe('sign-in limit rules', () => {
  it('frees the first failures, then doubles the lockout up to its cap, and forgets a quiet key', () => {
    let t = 0;
    const backoff = new FailureBackoff(2, 1000, 8000, 60_000, () => t);
    const locks: number[] = [];
    for (let i = 0; i < 7; i++) {
      assert.equal(backoff.wait('k'), 0, `attempt ${i + 1} may go ahead`);
      locks.push(backoff.fail('k'));
      assert.equal(backoff.wait('k'), locks[i]);
      t += locks[i]!;
    }
    assert.deepEqual(locks, [0, 0, 1000, 2000, 4000, 8000, 8000]);
    assert.equal(backoff.wait('other'), 0, 'keys are apart');
    backoff.fail('k');
    t += 8000 + 59_999;
    assert.equal(backoff.fail('k'), 8000, 'still remembered just before the quiet period ends');
    t += 8000 + 60_000;
    assert.equal(backoff.fail('k'), 0, 'forgotten after a quiet period');
  });

  it('takes back a failure counted up front and clears an account on success', () => {
    let t = 0;
    const limits = new SignInLimits(100, () => t);
    for (let i = 0; i < 5; i++) assert.equal(limits.attempt('addr', 'Ana'), 0);
    // The sixth attempt is counted and starts a lockout for what comes after it.
    assert.equal(limits.attempt('addr', 'ana'), 0);
    assert.equal(limits.attempt('addr', 'ANA'), 30_000, 'names count without case');
    t += 30_000;
    assert.equal(limits.attempt('addr', 'ana'), 0);
    assert.equal(limits.attempt('addr', 'ana'), 60_000, 'the second lockout is twice the first');
    t += 60_000;
    assert.equal(limits.attempt('addr', 'ana'), 0);
    limits.succeeded('addr', 'ana');
    assert.equal(limits.attempt('addr', 'ana'), 0, 'a right password starts the account over');
  });

  it('spends account creations per address and tells the wait', () => {
    let t = 0;
    const limits = new SignInLimits(4, () => t);
    for (let i = 0; i < 4; i++) assert.equal(limits.signup('a'), 0);
    assert.equal(limits.signup('a'), 900_000, 'one more every quarter of an hour');
    assert.equal(limits.signup('b'), 0, 'other addresses are apart');
    t += 900_000;
    assert.equal(limits.signup('a'), 0);
    const bucket = new RateLimiter(1, 0.5, () => t);
    assert.equal(bucket.wait('x'), 0);
    bucket.take('x');
    assert.equal(bucket.wait('x'), 2000);
  });

  it('words the wait in seconds or minutes, rounded up', () => {
    const cases: [number, string][] = [
      [1, '1 segundo'], [30_000, '30 segundos'], [59_001, '1 minuto'], [60_001, '2 minutos'], [3_600_000, '60 minutos'],
    ];
    for (const [ms, text] of cases) assert.equal(waitText(ms), text);
  });
});

describe('account creation per client address', () => {
  let svc: TestService;
  before(async () => {
    svc = await startTestService({ ZEFRA_SIGNUPS_PER_HOUR: '5' });
  });
  after(async () => {
    await svc?.stop();
  });

  it('refuses creations beyond the hourly amount with 429, Retry-After and a Spanish message', async () => {
    // Refused input costs nothing.
    for (const body of [{ username: 'ab', password: 'longenough' }, { username: uniqueName('r'), password: 'short' }]) {
      assert.equal((await api(svc, 'POST', '/api/auth/register', body)).status, 400);
    }
    const nameOnly = await signUpViaBroker(svc, uniqueName('broker'));
    for (let i = 0; i < 4; i++) await register(svc);
    const before = (svc.db.prepare('SELECT COUNT(*) AS n FROM users').get() as { n: number }).n;

    const refused = await api(svc, 'POST', '/api/auth/register', { username: uniqueName('late'), password: 'longenough' });
    assert.equal(refused.status, 429);
    const retryAfter = Number(refused.headers.get('retry-after'));
    assert.ok(retryAfter > 600 && retryAfter <= 720, `one more every 12 minutes, got ${retryAfter}`);
    assert.match(refused.body.error, /^Se crearon demasiadas cuentas desde esta dirección\. Probá de nuevo en 1[12] minutos\.$/);

    const viaBroker = await brokerSignIn(svc.url, uniqueName('late'));
    assert.equal(viaBroker.status, 429, 'the broker creates accounts too');
    assert.ok(Number(viaBroker.retryAfter) > 600);
    assert.match(decodeEntities(viaBroker.page), /Se crearon demasiadas cuentas/);
    assert.equal((svc.db.prepare('SELECT COUNT(*) AS n FROM users').get() as { n: number }).n, before, 'nothing created');

    const again = await brokerSignIn(svc.url, nameOnly.username);
    assert.equal(again.status, 200, 'signing into an existing account creates nothing');
    assert.equal(again.poll.user.id, nameOnly.id);
  });
});

describe('password attempts', () => {
  let svc: TestService;
  before(async () => {
    svc = await startTestService();
  });
  after(async () => {
    await svc?.stop();
  });

  const paths: [string, (name: string, password: string) => Promise<{ status: number; retryAfter: string | null; message: string }>][] = [
    ['REST login', async (username, password) => {
      const res = await api(svc, 'POST', '/api/auth/login', { username, password });
      return { status: res.status, retryAfter: res.headers.get('retry-after'), message: res.body.error ?? '' };
    }],
    ['sign-in broker', async (username, password) => {
      const res = await brokerSignIn(svc.url, username, password);
      return { status: res.status, retryAfter: res.retryAfter, message: decodeEntities(res.page) };
    }],
  ];

  for (const [label, attempt] of paths) {
    it(`locks an account out after five wrong passwords: ${label}`, async () => {
      const user = await register(svc);
      const other = await register(svc);
      for (let i = 0; i < 6; i++) assert.equal((await attempt(user.username, 'wrong password')).status, 401, `wrong ${i + 1}`);
      for (const password of ['wrong password', 'correct horse 1']) {
        const locked = await attempt(user.username, password);
        assert.equal(locked.status, 429, `locked out, even with the right password: ${password}`);
        const seconds = Number(locked.retryAfter);
        assert.ok(seconds > 0 && seconds <= 30, `Retry-After ${locked.retryAfter}`);
        assert.match(locked.message, /Demasiados intentos fallidos\. Probá de nuevo en \d+ segundos\./);
      }
      assert.equal((await attempt(other.username, 'correct horse 1')).status, 200, 'another account from the same address is not locked');
    });
  }

  it('lets no more than the free attempts through when they arrive all at once', async () => {
    const user = await register(svc);
    const answers = await Promise.all(Array.from({ length: 40 }, () =>
      api(svc, 'POST', '/api/auth/login', { username: user.username, password: 'wrong password' })));
    const statuses = answers.map((a) => a.status);
    assert.equal(statuses.filter((s) => s === 401).length, 6, statuses.join(','));
    assert.equal(statuses.filter((s) => s === 429).length, 34);
  });

  it('locks the whole address out once it has failed too often, whatever names it tries', async () => {
    const user = await register(svc);
    let counted = 0;
    let status = 0;
    // Up to four attempts per name, so no single account locks; the address does.
    for (let n = 0; status !== 429 && n < 30; n++) {
      const name = uniqueName('nobody');
      for (let i = 0; i < 4 && status !== 429; i++) {
        status = (await api(svc, 'POST', '/api/auth/login', { username: name, password: 'guess' })).status;
        if (status === 401) counted += 1;
      }
    }
    assert.equal(status, 429);
    assert.ok(counted <= 21, `the address locked after ${counted} failures`);
    const right = await api(svc, 'POST', '/api/auth/login', { username: user.username, password: 'correct horse 1' });
    assert.equal(right.status, 429, 'every account is refused from that address meanwhile');
  });
});

describe('token lifetime', () => {
  const { svc, connect } = serviceForTests();

  const age = (token: TestUser, ms: number) => {
    const row = svc.db.prepare('SELECT token_hash FROM tokens WHERE user_id = ? ORDER BY created_at DESC LIMIT 1').get(token.id) as { token_hash: string };
    svc.db.prepare('UPDATE tokens SET last_used_at = ? WHERE token_hash = ?').run(Date.now() - ms, row.token_hash);
    return row.token_hash;
  };

  const realtime = async (user: TestUser) => {
    const c = new Client(svc.url, user.token);
    try {
      await c.connected();
      return 'connected';
    } catch (err) {
      return (err as Error).message;
    } finally {
      c.close();
    }
  };

  it('keeps a token used within 30 days and refuses one unused for longer, over REST and the handshake', async () => {
    const cases: [string, number, boolean][] = [
      ['fresh', 0, true],
      ['29 days unused', 29 * DAY, true],
      ['31 days unused', 31 * DAY, false],
      ['a year unused', 365 * DAY, false],
    ];
    for (const [label, unused, valid] of cases) {
      for (const via of ['REST', 'realtime'] as const) {
        const user = await register(svc);
        age(user, unused);
        if (via === 'REST') {
          const me = await api(svc, 'GET', '/api/auth/me', undefined, user.token);
          assert.equal(me.status, valid ? 200 : 401, `${label} over REST`);
          if (!valid) assert.deepEqual(me.body, { error: 'Token inválido o revocado' }, 'answered like an unknown token');
        } else {
          assert.equal(await realtime(user), valid ? 'connected' : 'unauthorized', `${label} over the handshake`);
        }
      }
    }
  });

  it('renews the token on each use, so a used token outlives the period', async () => {
    const user = await register(svc);
    const hash = age(user, 29 * DAY);
    assert.equal((await api(svc, 'GET', '/api/auth/me', undefined, user.token)).status, 200);
    const usedAt = (svc.db.prepare('SELECT last_used_at FROM tokens WHERE token_hash = ?').get(hash) as { last_used_at: number }).last_used_at;
    assert.ok(Date.now() - usedAt < 60_000, 'renewed by the request');
    age(user, 29 * DAY);
    const c = await connect(user);
    assert.ok(c.socket.connected);
    const afterSocket = (svc.db.prepare('SELECT last_used_at FROM tokens WHERE token_hash = ?').get(hash) as { last_used_at: number }).last_used_at;
    assert.ok(Date.now() - afterSocket < 60_000, 'renewed by the handshake');
  });

  it('takes the lifetime from ZEFRA_TOKEN_TTL_DAYS and refuses bad values', () => {
    const base = { ZEFRA_DATA_DIR: '/tmp/x' };
    assert.equal(loadConfig(base).tokenTtlMs, 30 * DAY);
    assert.equal(loadConfig({ ...base, ZEFRA_TOKEN_TTL_DAYS: '0.5' }).tokenTtlMs, DAY / 2);
    assert.equal(loadConfig(base).signupsPerHour, 20);
    for (const [name, bad] of [['ZEFRA_TOKEN_TTL_DAYS', '0'], ['ZEFRA_TOKEN_TTL_DAYS', '-3'], ['ZEFRA_TOKEN_TTL_DAYS', 'month'],
      ['ZEFRA_TOKEN_TTL_DAYS', '99999'], ['ZEFRA_SIGNUPS_PER_HOUR', '0'], ['ZEFRA_SIGNUPS_PER_HOUR', '2.5']] as const) {
      assert.throws(() => loadConfig({ ...base, [name]: bad }), new RegExp(name), `${name}=${bad}`);
    }
  });
});

describe('sign-in broker beyond loopback', () => {
  /** The HTTP side of a service configured for `host`, listening on loopback for the test. */
  async function brokerFor(host: string) {
    const lines: { level: number; msg: string; passwordRequired?: boolean }[] = [];
    const logStream = new PassThrough();
    logStream.on('data', (d) => lines.push(...d.toString().split('\n').filter(Boolean).map((l: string) => JSON.parse(l))));
    const config = loadConfig({ ...process.env, ZEFRA_HOST: host, ZEFRA_DATA_DIR: ':memory:', ZEFRA_LOG_LEVEL: 'info' });
    const stores = createStores(openDatabase(':memory:'));
    const app = createHttpApp({ config, ...stores, googleSessions: new GoogleSessions(), notifier: () => noopNotifier }, { logStream });
    await app.listen({ host: '127.0.0.1', port: 0 });
    const url = `http://127.0.0.1:${(app.server.address() as AddressInfo).port}`;
    return { url, stores, lines, close: () => app.close() };
  }

  it('says at start whether names alone sign in', async () => {
    const cases: [string, boolean][] = [['127.0.0.1', false], ['localhost', false], ['::1', false], ['0.0.0.0', true], ['192.168.1.20', true]];
    for (const [host, required] of cases) {
      const b = await brokerFor(host);
      await b.close();
      const line = b.lines.find((l) => l.msg.startsWith('development sign-in broker:'));
      assert.ok(line, `a start line for ${host}`);
      assert.equal(line.passwordRequired, required, host);
      assert.ok(line.level >= 30, 'shown at the default level');
    }
  });

  it('asks every account for its password on a network address, and lets loopback sign in by name', async () => {
    const open = await brokerFor('0.0.0.0');
    const local = await brokerFor('127.0.0.1');
    try {
      for (const b of [open, local]) {
        b.stores.users.create('nopass_user', null);
        const hashed = await register({ url: b.url }, 'with_password');
        assert.ok(hashed.token);
      }
      const cases: [typeof open, string, string, string | undefined, number, RegExp][] = [
        [open, 'name-only account', 'nopass_user', undefined, 401, /Esta cuenta no tiene contraseña/],
        [open, 'name-only account, any password', 'nopass_user', 'whatever123', 401, /Esta cuenta no tiene contraseña/],
        [open, 'new name without a password', 'fresh_one', '', 400, /al menos 8 caracteres/],
        [open, 'new name, short password', 'fresh_two', 'short', 400, /al menos 8 caracteres/],
        [open, 'new name with a password', 'fresh_three', 'longenough', 200, /Listo, fresh_three/],
        [open, 'password account, wrong password', 'with_password', 'nope nope', 401, /Contraseña incorrecta/],
        [open, 'password account, right password', 'with_password', 'correct horse 1', 200, /Listo, with_password/],
        [local, 'name-only account by name', 'nopass_user', undefined, 200, /Listo, nopass_user/],
        [local, 'new name by name', 'fresh_local', undefined, 200, /Listo, fresh_local/],
        [local, 'password account, wrong password', 'with_password', 'nope nope', 401, /Contraseña incorrecta/],
      ];
      for (const [b, label, name, password, status, page] of cases) {
        const res = await brokerSignIn(b.url, name, password);
        assert.equal(res.status, status, label);
        assert.match(decodeEntities(res.page), page, label);
        assert.equal(res.poll.status, status === 200 ? 'done' : 'pending', `${label}: a token only on success`);
      }
      assert.equal(open.stores.users.byName('fresh_one'), undefined, 'a refused name is not created');
      const created = open.stores.users.byName('fresh_three')!;
      assert.match(created.password_hash ?? '', /^scrypt\$/, 'created with the password given');
      assert.equal((await brokerSignIn(open.url, 'fresh_three', 'longenough')).status, 200, 'and signs in with it again');
      assert.equal(local.stores.users.byName('fresh_local')!.password_hash, null);
    } finally {
      await open.close();
      await local.close();
    }
  });
});

describe('role changes and rank', () => {
  const { svc } = serviceForTests();

  it('lets a member change the roles of someone they outrank, or their own, and nobody else', async () => {
    const owner = await register(svc);
    const channel = await createChannel(svc, owner);
    const admin = await register(svc);
    const admin2 = await register(svc);
    const manager = await register(svc);
    const member = await register(svc);
    for (const u of [admin, admin2, manager, member]) await joinChannel(svc, u, channel.invite_code);
    for (const u of [admin, admin2]) {
      assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${u.id}`, { role: 'admin' }, owner.token)).status, 204);
    }
    const role = async (name: string, permissions: string[]) =>
      (await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name, permissions }, owner.token)).body.id as string;
    const managerRole = await role('Gestores', ['manage_roles']);
    const tag = await role('Etiqueta', []);
    const rolesOf = async (u: TestUser) => (await api(svc, 'GET', `/api/channels/${channel.id}/member-roles`, undefined, owner.token)).body[u.id] as string[];
    const put = (actor: TestUser, target: TestUser, roleIds: string[]) =>
      api(svc, 'PUT', `/api/channels/${channel.id}/members/${target.id}/roles`, { roleIds }, actor.token);
    // The manager keeps the role that lets them manage roles through every case.
    const base = (u: TestUser) => (u === manager ? [managerRole] : []);
    assert.equal((await put(owner, manager, base(manager))).status, 204);

    const actors: [string, TestUser, Record<string, TestUser>][] = [
      ['owner', owner, { owner, admin, member, self: owner }],
      ['admin', admin, { owner, admin: admin2, member, self: admin }],
      ['member with manage_roles', manager, { owner, admin, member, self: manager }],
    ];
    const allowed: Record<string, string[]> = {
      owner: ['owner', 'admin', 'member', 'self'],
      admin: ['member', 'self'],
      'member with manage_roles': ['self'],
    };
    for (const [actorLabel, actor, targets] of actors) {
      for (const [targetLabel, target] of Object.entries(targets)) {
        for (const op of ['assign', 'remove'] as const) {
          const label = `${actorLabel} ${op}s a role of ${targetLabel}`;
          const startWith = op === 'assign' ? base(target) : [...base(target), tag];
          assert.equal((await put(owner, target, startWith)).status, 204, `set up: ${label}`);
          const wanted = op === 'assign' ? [...base(target), tag] : base(target);
          const res = await put(actor, target, wanted);
          const ok = allowed[actorLabel]!.includes(targetLabel);
          assert.equal(res.status, ok ? 204 : 403, label);
          if (!ok) assert.equal(res.body.error, 'No podés cambiar los roles de un miembro de tu mismo rango o superior', label);
          assert.deepEqual(new Set(await rolesOf(target)), new Set(ok ? wanted : startWith), `${label}: roles after`);
        }
      }
    }
  });
});

describe('look-alike names', () => {
  const { svc, connect } = serviceForTests();
  const BAD: [string, string][] = [
    ['zero-width space', 'ab\u200Bcd'],
    ['zero-width joiner', 'ab\u200Dcd'],
    ['right-to-left override', 'ab\u202Ecd'],
    ['left-to-right isolate', 'ab\u2066cd'],
    ['soft hyphen', 'ab\u00ADcd'],
    ['byte order mark inside', 'ab\uFEFFcd'],
    ['C1 next line', 'ab\u0085cd'],
    ['C1 control sequence introducer', 'ab\u009Bcd'],
    ['C0 escape', 'ab\u001Bcd'],
  ];

  it('refuses format and control characters in the domain rules and keeps visible letters', () => {
    for (const [label, name] of BAD) {
      for (const result of [checkUsername(name), checkName(name, 64, 'El nombre del canal')]) {
        assert.equal(result.ok, false, label);
        assert.match(!result.ok ? result.error : '', /caracteres invisibles o de control/, label);
      }
    }
    for (const good of ['Ñandú_Águila', 'Zoë 42', '星际公民', 'Escuadra 🚀']) {
      assert.equal(checkUsername(good).ok, true, good);
      assert.equal(checkName(good, 64, 'El nombre').ok, true, good);
    }
  });

  it('refuses them in user, channel, room and role names over REST, creating and changing nothing', async () => {
    const owner = await register(svc);
    const channel = await createChannel(svc, owner, 'Base');
    const room = await createRoom(svc, owner, channel.id, 'Sala');
    const roleId = (await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Rol', permissions: [] }, owner.token)).body.id;
    const paths: [string, (name: string) => Promise<{ status: number; error: string }>][] = [
      ['register', async (n) => api(svc, 'POST', '/api/auth/register', { username: n, password: 'longenough' }).then((r) => ({ status: r.status, error: r.body.error }))],
      ['profile', async (n) => api(svc, 'PATCH', '/api/auth/profile', { username: n }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['broker', async (n) => brokerSignIn(svc.url, n).then((r) => ({ status: r.status, error: decodeEntities(r.page) }))],
      ['create channel', async (n) => api(svc, 'POST', '/api/channels', { name: n }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['rename channel', async (n) => api(svc, 'PATCH', `/api/channels/${channel.id}`, { name: n }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['create room', async (n) => api(svc, 'POST', `/api/channels/${channel.id}/rooms`, { name: n, parentId: null }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['rename room', async (n) => api(svc, 'PATCH', `/api/channels/${channel.id}/rooms/${room.id}`, { name: n }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['create role', async (n) => api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: n, permissions: [] }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
      ['rename role', async (n) => api(svc, 'PATCH', `/api/channels/${channel.id}/roles/${roleId}`, { name: n }, owner.token).then((r) => ({ status: r.status, error: r.body.error }))],
    ];
    const count = (table: string) => (svc.db.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
    const before = { users: count('users'), channels: count('channels'), rooms: count('rooms'), roles: count('roles') };
    for (const [label, name] of BAD) {
      for (const [path, send] of paths) {
        const res = await send(name);
        assert.equal(res.status, 400, `${path}: ${label}`);
        assert.match(res.error, /contiene caracteres invisibles o de control, que no se permiten/, `${path}: ${label}`);
      }
    }
    assert.deepEqual({ users: count('users'), channels: count('channels'), rooms: count('rooms'), roles: count('roles') }, before);
    assert.equal((await api(svc, 'GET', '/api/auth/me', undefined, owner.token)).body.username, owner.username);
    const names = (await api(svc, 'GET', `/api/channels/${channel.id}/rooms`, undefined, owner.token)).body.map((r: { name: string }) => r.name);
    assert.deepEqual(names, ['Sala']);
  });

  it('refuses them in the realtime profile announcement', async () => {
    const user = await register(svc);
    const c = await connect(user);
    for (const [label, name] of BAD) {
      assert.deepEqual(await c.request('user:profile-updated', { newUsername: name, avatarUrl: null }), { error: 'invalid_payload' }, label);
    }
    assert.deepEqual(await c.request('user:profile-updated', { newUsername: 'Ñandú Águila', avatarUrl: null }), { ok: true });
  });
});
