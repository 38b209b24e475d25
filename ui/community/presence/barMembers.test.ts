import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import type { Member } from '../../core/api/types';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { useBarMembersStore } from './barMembers';
import { registerPresenceListeners } from './realtime';

const member = (username: string, role: Member['role'] = 'member'): Member => ({ id: `id-${username}`, username, avatarUrl: null, role });
const names = () => useBarMembersStore.getState().members.map((m) => m.username);

/** A members call whose answer the test hands over when it wants. */
function heldAnswers() {
  const waiting: { channelId: string; resolve: (m: unknown) => void; reject: (e: Error) => void }[] = [];
  const spy = vi.spyOn(api.channels, 'members').mockImplementation(
    (channelId: string) => new Promise((resolve, reject) => waiting.push({ channelId, resolve: resolve as (m: unknown) => void, reject })),
  );
  return { spy, waiting };
}

let s: ReturnType<typeof fakeSocket>;
let unregister: () => void;
beforeEach(() => {
  useAuthStore.setState({ token: 't' });
  useBarMembersStore.setState({ channelId: null, members: [], loading: false });
  s = fakeSocket();
  unregister = registerPresenceListeners();
  attachRealtimeListeners(s.socket);
  setSocket(s.socket);
});
afterEach(() => {
  unregister();
  setSocket(null);
  vi.restoreAllMocks();
});

describe('members bar list', () => {
  it('follows joins, leaves and renames of the shown channel and ignores other channels and junk', async () => {
    vi.spyOn(api.channels, 'members').mockResolvedValue([member('ana', 'owner')] as never);
    await useBarMembersStore.getState().load('c1', 't');
    const steps: [string, unknown, string[]][] = [
      ['channel:member-joined', { channelId: 'c1', member: member('bob') }, ['ana', 'bob']],
      ['channel:member-joined', { channelId: 'c2', member: member('zed') }, ['ana', 'bob']],
      ['channel:member-joined', { channelId: 'c1', member: member('bob') }, ['ana', 'bob']],
      ['channel:member-joined', { channelId: 'c1', member: { username: 'no-id' } }, ['ana', 'bob']],
      ['channel:member-joined', { channelId: 'c1' }, ['ana', 'bob']],
      ['room:user-updated', { userId: 'id-bob', username: 'roberto', avatarUrl: '/api/users/id-bob/avatar?v=1' }, ['ana', 'roberto']],
      ['room:user-updated', { userId: 'id-ana', username: '' }, ['ana', 'roberto']],
      ['channel:member-left', { channelId: 'c2', userId: 'id-ana' }, ['ana', 'roberto']],
      ['channel:member-left', { channelId: 'c1', userId: 'id-ana' }, ['roberto']],
      ['channel:member-left', { channelId: 'c1', userId: 'nobody' }, ['roberto']],
    ];
    for (const [event, payload, shown] of steps) {
      s.fire(event, payload);
      expect(names(), `${event} ${JSON.stringify(payload)}`).toEqual(shown);
    }
    expect(useBarMembersStore.getState().members[0]).toEqual({ id: 'id-bob', username: 'roberto', avatarUrl: '/api/users/id-bob/avatar?v=1', role: 'member' });
  });

  it('reloads the shown channel on every connection, keeping the list on screen meanwhile; without a channel nothing is asked', async () => {
    const { spy, waiting } = heldAnswers();
    s.fire('connect');
    expect(spy).not.toHaveBeenCalled();

    const first = useBarMembersStore.getState().load('c1', 't');
    waiting.shift()!.resolve([member('ana')]);
    await first;
    s.fire('connect');
    expect(spy).toHaveBeenLastCalledWith('c1', 't');
    expect(names()).toEqual(['ana']);
    waiting.shift()!.resolve([member('ana'), member('bob')]);
    await vi.waitFor(() => expect(names()).toEqual(['ana', 'bob']));
    expect(useBarMembersStore.getState().loading).toBe(false);
  });

  it('keeps notices that arrive while a load is on its way, whose answer may predate them', async () => {
    const { waiting } = heldAnswers();
    const loading = useBarMembersStore.getState().load('c1', 't');
    s.fire('channel:member-joined', { channelId: 'c1', member: member('bob') });
    s.fire('channel:member-left', { channelId: 'c1', userId: 'id-carl' });
    // Read before bob joined and before carl left.
    waiting.shift()!.resolve([member('ana'), member('carl')]);
    await loading;
    expect(names()).toEqual(['ana', 'bob']);
  });

  it('drops a late answer for a channel no longer shown, and an answer a newer load replaced', async () => {
    const { waiting } = heldAnswers();
    const toC1 = useBarMembersStore.getState().load('c1', 't');
    const toC2 = useBarMembersStore.getState().load('c2', 't');
    const [c1, c2] = [waiting.shift()!, waiting.shift()!];
    c2.resolve([member('dee')]);
    await toC2;
    c1.resolve([member('ana')]);
    await toC1;
    expect([useBarMembersStore.getState().channelId, names()]).toEqual(['c2', ['dee']]);

    const older = useBarMembersStore.getState().reload('t');
    const newer = useBarMembersStore.getState().reload('t');
    const [o, n] = [waiting.shift()!, waiting.shift()!];
    n.resolve([member('dee'), member('eve')]);
    await newer;
    o.resolve([member('dee')]);
    await older;
    expect(names()).toEqual(['dee', 'eve']);
  });

  it('shows an empty bar when the load fails, and drops malformed entries of an answer', async () => {
    const { waiting } = heldAnswers();
    const failing = useBarMembersStore.getState().load('c1', 't');
    waiting.shift()!.reject(new Error('500'));
    await failing;
    expect([names(), useBarMembersStore.getState().loading]).toEqual([[], false]);

    const junk = useBarMembersStore.getState().load('c1', 't');
    waiting.shift()!.resolve([member('ana'), null, { id: 'x' }, { username: 'no-id' }]);
    await junk;
    expect(names()).toEqual(['ana']);
  });
});
