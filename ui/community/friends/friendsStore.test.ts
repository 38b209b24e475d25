import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { ApiError } from '../../core/api/client';
import { useAuthStore } from '../../core/stores/authStore';
import { FRIENDS_REFRESH_MS, relationWith, shownStatus, useFriendsStore, watchFriends } from './friendsStore';

vi.mock('../../core/api/catalogue', () => ({
  api: { friends: { list: vi.fn(), sendRequest: vi.fn(), acceptRequest: vi.fn(), remove: vi.fn() } },
}));

const friends = api.friends as unknown as Record<'list' | 'sendRequest' | 'acceptRequest' | 'remove', ReturnType<typeof vi.fn>>;
const LIST = {
  friends: [{ id: 'u1', username: 'ana', avatarUrl: null, online: true, status: 'afk' }],
  incoming: [{ friendshipId: 'f1', id: 'u2', username: 'bob', avatarUrl: null }],
  outgoing: [],
};
const store = () => useFriendsStore.getState();

beforeEach(() => {
  vi.resetAllMocks();
  store().reset();
  useAuthStore.setState({ token: 'tok' });
  friends.list.mockResolvedValue(LIST);
});
afterEach(() => vi.useRealTimers());

it.each([
  { online: true, status: 'dnd', shown: 'dnd' },
  { online: true, status: 'afk', shown: 'afk' },
  { online: true, status: undefined, shown: 'online' },
  { online: false, status: 'dnd', shown: 'offline' },
  { online: false, status: undefined, shown: 'offline' },
])('a friend online=$online with status $status shows $shown', ({ online, status, shown }) => {
  expect(shownStatus({ online, status })).toBe(shown);
});

describe('refresh', () => {
  it('sets the three lists, loaded, and clears an earlier error', async () => {
    useFriendsStore.setState({ error: 'antes' });
    await store().refresh();
    expect(friends.list).toHaveBeenCalledWith('tok');
    expect(store()).toMatchObject({ ...LIST, loaded: true, error: null });
  });

  it('keeps the lists and stores the message on failure', async () => {
    await store().refresh();
    friends.list.mockRejectedValueOnce(new ApiError('Servicio caído', 503));
    await store().refresh();
    expect(store()).toMatchObject({ ...LIST, loaded: true, error: 'Servicio caído' });
  });
});

describe('sendRequest', () => {
  it('answers "Sin sesión" without a token and calls nothing', async () => {
    useAuthStore.setState({ token: null });
    expect(await store().sendRequest('bob')).toBe('Sin sesión');
    expect(friends.sendRequest).not.toHaveBeenCalled();
  });

  it('sends, refreshes and answers nothing', async () => {
    friends.sendRequest.mockResolvedValueOnce(undefined);
    expect(await store().sendRequest('bob')).toBeUndefined();
    expect(friends.sendRequest).toHaveBeenCalledWith('bob', 'tok');
    expect(store().loaded).toBe(true);
  });

  it("answers the service's text on failure", async () => {
    friends.sendRequest.mockRejectedValueOnce(new ApiError('Usuario no encontrado', 404));
    expect(await store().sendRequest('nadie')).toBe('Usuario no encontrado');
  });
});

describe.each([
  { action: 'acceptRequest', call: 'acceptRequest', arg: 'f1' },
  { action: 'removeFriend', call: 'remove', arg: 'u1' },
] as const)('$action', ({ action, call, arg }) => {
  it.each([
    { outcome: 'succeeds', answer: () => Promise.resolve(undefined) },
    { outcome: 'fails', answer: () => Promise.reject(new ApiError('No', 404)) },
  ])('refreshes after the call when it $outcome', async ({ answer }) => {
    const order: string[] = [];
    friends[call].mockImplementationOnce(() => (order.push('call'), answer()));
    friends.list.mockImplementationOnce(() => (order.push('list'), Promise.resolve(LIST)));
    await store()[action](arg);
    expect(friends[call]).toHaveBeenCalledWith(arg, 'tok');
    expect(order).toEqual(['call', 'list']);
    expect(store().loaded).toBe(true);
  });
});

it('refreshes at once and every 30 seconds while watched, and no more after', async () => {
  vi.useFakeTimers();
  const stop = watchFriends();
  expect(friends.list).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(FRIENDS_REFRESH_MS - 1);
  expect(friends.list).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(friends.list).toHaveBeenCalledTimes(2);
  await vi.advanceTimersByTimeAsync(FRIENDS_REFRESH_MS);
  expect(friends.list).toHaveBeenCalledTimes(3);
  stop();
  await vi.advanceTimersByTimeAsync(FRIENDS_REFRESH_MS * 3);
  expect(friends.list).toHaveBeenCalledTimes(3);
});

it.each([
  { id: 'u1', relation: 'friend' },
  { id: 'u2', relation: 'incoming' },
  { id: 'u5', relation: 'outgoing' },
  { id: 'zz', relation: 'none' },
])('the relation with $id is $relation', async ({ id, relation }) => {
  friends.list.mockResolvedValueOnce({ ...LIST, outgoing: [{ friendshipId: 'f5', id: 'u5', username: 'eva', avatarUrl: null }] });
  await store().refresh();
  expect(relationWith(id)).toBe(relation);
});
