import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Role } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';

const api = vi.hoisted(() => ({
  roles: {
    permissions: vi.fn(),
    list: vi.fn(),
    memberRoles: vi.fn(),
    create: vi.fn(),
    update: vi.fn(),
    remove: vi.fn(),
    setMemberRoles: vi.fn(),
  },
}));
vi.mock('../../core/api/catalogue', () => ({ api }));

import { useRoleStore } from './roleStore';

const role = (id: string, position: number, extra: Partial<Role> = {}): Role => ({
  id, name: `rol ${id}`, color: null, permissions: [], position, isEveryone: false, ...extra,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const state = () => useRoleStore.getState();
const ids = () => state().roles?.map((r) => r.id);
const refused = new Error('Sin permiso');

function answerLoad(channel: string) {
  api.roles.permissions.mockResolvedValue({ permissions: ['move_members', 'manage_roles'] });
  api.roles.list.mockResolvedValue([role(`${channel}-low`, 1), role(`${channel}-everyone`, 0, { isEveryone: true }), role(`${channel}-high`, 5)]);
  api.roles.memberRoles.mockResolvedValue({ u2: [`${channel}-high`] });
}

beforeEach(() => {
  vi.resetAllMocks();
  useAuthStore.setState({ token: 'tok', user: null });
  state().forgetRoles();
});

describe('loading', () => {
  it('asks for the permissions, the roles and the member roles and keeps the roles highest first', async () => {
    answerLoad('c1');
    await state().loadRoles('c1');
    expect(api.roles.permissions).toHaveBeenCalledExactlyOnceWith('tok');
    expect(api.roles.list).toHaveBeenCalledExactlyOnceWith('c1', 'tok');
    expect(api.roles.memberRoles).toHaveBeenCalledExactlyOnceWith('c1', 'tok');
    expect(state()).toMatchObject({ channelId: 'c1', permissions: ['move_members', 'manage_roles'], memberRoles: { u2: ['c1-high'] } });
    expect(ids()).toEqual(['c1-high', 'c1-low', 'c1-everyone']);
  });

  it('starts another channel from nothing but keeps the list while reloading the same one', async () => {
    answerLoad('c1');
    await state().loadRoles('c1');
    api.roles.list.mockReturnValue(new Promise(() => {}));
    void state().loadRoles('c1');
    expect(ids()).toEqual(['c1-high', 'c1-low', 'c1-everyone']);
    void state().loadRoles('c2');
    expect(state()).toMatchObject({ channelId: 'c2', roles: null, permissions: [], memberRoles: {} });
  });

  it('drops a slow answer for a channel no longer open', async () => {
    const slow = deferred<Role[]>();
    answerLoad('c1');
    api.roles.list.mockReturnValueOnce(slow.promise);
    const first = state().loadRoles('c1');
    answerLoad('c2');
    await state().loadRoles('c2');
    slow.resolve([role('c1-late', 9)]);
    await first;
    expect(state().channelId).toBe('c2');
    expect(ids()).toEqual(['c2-high', 'c2-low', 'c2-everyone']);
    expect(state().memberRoles).toEqual({ u2: ['c2-high'] });
  });

  it('drops an answer that comes after the page closed', async () => {
    const slow = deferred<Role[]>();
    answerLoad('c1');
    api.roles.list.mockReturnValueOnce(slow.promise);
    const load = state().loadRoles('c1');
    state().forgetRoles();
    slow.resolve([role('c1-late', 9)]);
    await load;
    expect(state()).toMatchObject({ channelId: null, roles: null });
  });

  it('tells the page a failure for the open channel, keeping what it had, and keeps quiet about a stale one', async () => {
    answerLoad('c1');
    await state().loadRoles('c1');
    api.roles.memberRoles.mockRejectedValue(refused);
    await expect(state().loadRoles('c1')).rejects.toBe(refused);
    expect(ids()).toEqual(['c1-high', 'c1-low', 'c1-everyone']);

    const slow = deferred<Record<string, string[]>>();
    api.roles.memberRoles.mockReturnValue(slow.promise);
    const stale = state().loadRoles('c1');
    state().forgetRoles();
    slow.reject(refused);
    await expect(stale).resolves.toBeUndefined();
  });
});

describe('changes', () => {
  beforeEach(async () => {
    answerLoad('c1');
    await state().loadRoles('c1');
    vi.clearAllMocks();
  });

  it('creates a role with what the page gives and files it by position', async () => {
    const created = role('new', 3);
    api.roles.create.mockResolvedValue(created);
    await expect(state().createRole('c1', { name: 'Nuevo rol', color: '#5865f2', permissions: [] })).resolves.toEqual(created);
    expect(api.roles.create).toHaveBeenCalledExactlyOnceWith('c1', { name: 'Nuevo rol', color: '#5865f2', permissions: [] }, 'tok');
    expect(ids()).toEqual(['c1-high', 'new', 'c1-low', 'c1-everyone']);
  });

  it('shows an edit at once and then keeps the service answer', async () => {
    const answer = deferred<Role>();
    api.roles.update.mockReturnValue(answer.promise);
    const target = state().roles![1];
    const done = state().updateRole('c1', target, { permissions: ['move_members'] });
    expect(api.roles.update).toHaveBeenCalledExactlyOnceWith('c1', 'c1-low', { permissions: ['move_members'] }, 'tok');
    expect(state().roles![1]).toEqual({ ...target, permissions: ['move_members'] });
    answer.resolve({ ...target, permissions: ['move_members'], color: '#22c55e' });
    await done;
    expect(state().roles![1]).toEqual({ ...target, permissions: ['move_members'], color: '#22c55e' });
    expect(ids()).toEqual(['c1-high', 'c1-low', 'c1-everyone']);
  });

  it('an edit answered after another channel opened leaves that channel alone', async () => {
    const answer = deferred<Role>();
    api.roles.update.mockReturnValue(answer.promise);
    const target = state().roles![0];
    const done = state().updateRole('c1', target, { name: 'Piloto' });
    answerLoad('c2');
    await state().loadRoles('c2');
    answer.resolve({ ...target, id: 'c2-high', name: 'Piloto' });
    await done;
    expect(state().roles!.map((r) => r.name)).toEqual(['rol c2-high', 'rol c2-low', 'rol c2-everyone']);
  });

  it('removes a role once the service agreed', async () => {
    const answer = deferred<void>();
    api.roles.remove.mockReturnValue(answer.promise);
    const done = state().removeRole('c1', 'c1-low');
    expect(api.roles.remove).toHaveBeenCalledExactlyOnceWith('c1', 'c1-low', 'tok');
    expect(ids()).toHaveLength(3);
    answer.resolve();
    await done;
    expect(ids()).toEqual(['c1-high', 'c1-everyone']);
  });

  it('shows new member roles at once and sends them', async () => {
    const answer = deferred<void>();
    api.roles.setMemberRoles.mockReturnValue(answer.promise);
    const done = state().setMemberRoles('c1', 'u3', ['c1-low', 'c1-high']);
    expect(state().memberRoles).toEqual({ u2: ['c1-high'], u3: ['c1-low', 'c1-high'] });
    expect(api.roles.setMemberRoles).toHaveBeenCalledExactlyOnceWith('c1', 'u3', ['c1-low', 'c1-high'], 'tok');
    answer.resolve();
    await done;
    expect(state().memberRoles.u3).toEqual(['c1-low', 'c1-high']);
  });

  // On a refusal the page shows the message and loads again, so the list is left for that reload.
  it.each([
    ['createRole', 'create', () => state().createRole('c1', { name: 'x', color: null, permissions: [] })],
    ['removeRole', 'remove', () => state().removeRole('c1', 'c1-low')],
    ['updateRole', 'update', () => state().updateRole('c1', role('c1-low', 1), { name: 'x' })],
    ['setMemberRoles', 'setMemberRoles', () => state().setMemberRoles('c1', 'u2', [])],
  ] as const)('%s passes a refusal to the page', async (_name, call, act) => {
    api.roles[call].mockRejectedValue(refused);
    await expect(act()).rejects.toBe(refused);
    expect(ids()).toEqual(['c1-high', 'c1-low', 'c1-everyone']);
  });
});
