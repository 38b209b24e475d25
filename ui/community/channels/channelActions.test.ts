// The channel store's actions behind the rail forms and the settings page, against a mocked api.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, ChannelRole, Member } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';

const api = vi.hoisted(() => ({
  channels: {
    create: vi.fn(),
    join: vi.fn(),
    updateChannel: vi.fn(),
    deleteChannel: vi.fn(),
    leaveChannel: vi.fn(),
    members: vi.fn(),
    updateMemberRole: vi.fn(),
    kickMember: vi.fn(),
    rooms: vi.fn(),
  },
}));
vi.mock('../../core/api/catalogue', () => ({ api }));

import { useChannelStore } from './channelStore';

const channel = (id: string, name = `Canal ${id}`): Channel => ({
  id, name, image_url: null, invite_code: `inv-${id}`, owner_id: 'u1', my_role: 'owner', is_owner: true,
});
const member = (id: string, role: ChannelRole = 'member'): Member => ({ id, username: `user-${id}`, avatarUrl: null, role });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const state = () => useChannelStore.getState();
const refused = new Error('Sin permiso');

beforeEach(() => {
  vi.resetAllMocks();
  for (const fn of Object.values(api.channels)) fn.mockResolvedValue(undefined);
  useAuthStore.setState({ token: 'tok', user: null });
  useChannelStore.setState({
    channels: [channel('c1'), channel('c2')],
    selectedChannelId: 'c1',
    rooms: [{ id: 'r1', channel_id: 'c1', name: 'Lobby', parent_id: null, is_command: false, tactical_ship_id: null, tactical_view_mode: null }],
    members: [member('u1', 'owner'), member('u2'), member('u3', 'admin')],
    channelsStatus: {},
  });
});

describe('creating and joining a channel', () => {
  it.each([
    ['createChannel', 'create', 'Escuadra Norte'],
    ['joinChannel', 'join', 'ABC123'],
  ] as const)('%s sends the text with the token, adds the answer to the list and selects it', async (action, call, text) => {
    const answer = channel('c9');
    api.channels[call].mockResolvedValue(answer);
    await expect(state()[action](text)).resolves.toEqual(answer);
    expect(api.channels[call]).toHaveBeenCalledExactlyOnceWith(text, 'tok');
    expect(state().channels.map((c) => c.id)).toEqual(['c1', 'c2', 'c9']);
    expect(state().selectedChannelId).toBe('c9');
  });

  it.each([
    ['createChannel', 'create'],
    ['joinChannel', 'join'],
  ] as const)('%s passes a refusal to the form and adds nothing', async (action, call) => {
    api.channels[call].mockRejectedValue(refused);
    await expect(state()[action]('x')).rejects.toBe(refused);
    expect(state().channels.map((c) => c.id)).toEqual(['c1', 'c2']);
  });

  it('still asks the service without a token, so its refusal is what the form shows', async () => {
    useAuthStore.setState({ token: null });
    api.channels.join.mockRejectedValue(refused);
    await expect(state().joinChannel('ABC')).rejects.toBe(refused);
    expect(api.channels.join).toHaveBeenCalledWith('ABC', null);
  });
});

describe('saving a channel', () => {
  it('sends the changes and keeps the service answer, not the changes', async () => {
    api.channels.updateChannel.mockResolvedValue({ ...channel('c1'), name: 'Escuadra', image_url: 'data:image/jpeg;base64,AA' });
    await state().saveChannel('c1', { name: 'Escuadra ', imageUrl: 'data:image/jpeg;base64,AA' });
    expect(api.channels.updateChannel).toHaveBeenCalledExactlyOnceWith('c1', { name: 'Escuadra ', imageUrl: 'data:image/jpeg;base64,AA' }, 'tok');
    expect(state().channels).toEqual([{ ...channel('c1'), name: 'Escuadra', image_url: 'data:image/jpeg;base64,AA' }, channel('c2')]);
  });

  it('passes a refusal to the page and keeps the channel as it was', async () => {
    api.channels.updateChannel.mockRejectedValue(refused);
    await expect(state().saveChannel('c1', { name: 'Otro' })).rejects.toBe(refused);
    expect(state().channels).toEqual([channel('c1'), channel('c2')]);
  });
});

describe('deleting or leaving a channel', () => {
  it.each([
    ['deleteChannel', 'deleteChannel'],
    ['leaveChannel', 'leaveChannel'],
  ] as const)('%s drops the channel and the selection only once the service agreed', async (action, call) => {
    const answer = deferred<void>();
    api.channels[call].mockReturnValue(answer.promise);
    const done = state()[action]('c1');
    expect(api.channels[call]).toHaveBeenCalledExactlyOnceWith('c1', 'tok');
    expect(state().channels).toHaveLength(2);
    answer.resolve();
    await done;
    expect(state()).toMatchObject({ channels: [channel('c2')], selectedChannelId: null, rooms: [], members: null });
  });

  it.each([
    ['deleteChannel', 'deleteChannel'],
    ['leaveChannel', 'leaveChannel'],
  ] as const)('%s keeps everything when refused and tells the page', async (action, call) => {
    api.channels[call].mockRejectedValue(refused);
    await expect(state()[action]('c1')).rejects.toBe(refused);
    expect(state().channels).toHaveLength(2);
    expect(state().selectedChannelId).toBe('c1');
    expect(state().members).toHaveLength(3);
  });
});

describe('members', () => {
  it('loads the members of the selected channel', async () => {
    useChannelStore.setState({ members: null });
    api.channels.members.mockResolvedValue([member('u1', 'owner'), member('u5')]);
    await state().fetchMembers('c1');
    expect(api.channels.members).toHaveBeenCalledExactlyOnceWith('c1', 'tok');
    expect(state().members?.map((m) => m.id)).toEqual(['u1', 'u5']);
  });

  it('drops an answer that comes after another channel was selected', async () => {
    const late = deferred<Member[]>();
    api.channels.members.mockReturnValueOnce(late.promise).mockResolvedValueOnce([member('u7')]);
    const first = state().fetchMembers('c1');
    useChannelStore.setState({ selectedChannelId: 'c2' });
    await state().fetchMembers('c2');
    late.resolve([member('u1'), member('u2')]);
    await first;
    expect(state().members?.map((m) => m.id)).toEqual(['u7']);
  });

  it('tells the page a failure for the selected channel, and keeps quiet about one for another', async () => {
    api.channels.members.mockRejectedValue(refused);
    await expect(state().fetchMembers('c1')).rejects.toBe(refused);
    const late = deferred<Member[]>();
    api.channels.members.mockReturnValue(late.promise);
    const stale = state().fetchMembers('c1');
    useChannelStore.setState({ selectedChannelId: 'c2' });
    late.reject(refused);
    await expect(stale).resolves.toBeUndefined();
  });

  it('changes a member role after the service agreed, touching only that member', async () => {
    const answer = deferred<void>();
    api.channels.updateMemberRole.mockReturnValue(answer.promise);
    const done = state().setMemberRole('c1', 'u2', 'admin');
    expect(api.channels.updateMemberRole).toHaveBeenCalledExactlyOnceWith('c1', 'u2', 'admin', 'tok');
    expect(state().members?.[1].role).toBe('member');
    answer.resolve();
    await done;
    expect(state().members?.map((m) => m.role)).toEqual(['owner', 'admin', 'admin']);
  });

  it('a refused role change reaches the page and changes nothing', async () => {
    api.channels.updateMemberRole.mockRejectedValue(refused);
    await expect(state().setMemberRole('c1', 'u3', 'member')).rejects.toBe(refused);
    expect(state().members?.map((m) => m.role)).toEqual(['owner', 'member', 'admin']);
  });

  it('a role change answered after switching channels leaves the new list alone', async () => {
    const answer = deferred<void>();
    api.channels.updateMemberRole.mockReturnValue(answer.promise);
    const done = state().setMemberRole('c1', 'u2', 'admin');
    useChannelStore.setState({ selectedChannelId: 'c2', members: [member('u2')] });
    answer.resolve();
    await done;
    expect(state().members).toEqual([member('u2')]);
  });

  it.each([
    ['agreed', () => Promise.resolve()],
    ['refused', () => Promise.reject(refused)],
  ])('a kick takes the member off the list at once, whether the service %s', async (_answer, reply) => {
    api.channels.kickMember.mockImplementation(reply);
    const answered = state().kickMember('c1', 'u2');
    expect(api.channels.kickMember).toHaveBeenCalledExactlyOnceWith('c1', 'u2', 'tok');
    expect(state().members?.map((m) => m.id)).toEqual(['u1', 'u3']);
    await expect(answered).resolves.toBeUndefined();
  });

  it.each([
    ['forgetMembers', () => state().forgetMembers()],
    ['clearSelectedChannel', () => state().clearSelectedChannel()],
    ['removeChannel of the selected one', () => state().removeChannel('c1')],
  ])('%s forgets the members', (_name, act) => {
    act();
    expect(state().members).toBeNull();
  });

  it('removing another channel keeps the members', () => {
    state().removeChannel('c2');
    expect(state().members).toHaveLength(3);
  });
});
