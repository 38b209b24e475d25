import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setSocket } from '../../core/realtime/socket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { usePictureCache } from '../../core/people/pictureCache';
import { useChannelStore } from './channelStore';
import { convertChannelsStatus, registerChannelListeners } from './realtime';
import { notify } from '../../core/ui/notices';
import { fakeSocket } from '../../core/realtime/fakeSocket';

vi.mock('../../core/ui/notices', () => ({ notify: vi.fn() }));


let s: ReturnType<typeof fakeSocket>;
let unregister: () => void;
beforeEach(() => {
  s = fakeSocket();
  unregister = registerChannelListeners();
  attachRealtimeListeners(s.socket);
  setSocket(s.socket);
});
afterEach(() => {
  unregister();
  setSocket(null);
});

it('converts channels:status with plain names and keeps cached pictures', () => {
  usePictureCache.getState().addPictures([{ username: 'ana', avatarUrl: 'https://x/a.png' }]);
  s.fire('channels:status', {
    r1: { channelId: 'c1', members: ['ana', { username: 'bob', avatarUrl: 'https://x/b.png', status: 'afk' }] },
  });
  expect(useChannelStore.getState().channelsStatus).toEqual({
    r1: { channelId: 'c1', members: [{ username: 'ana', avatarUrl: null }, { username: 'bob', avatarUrl: 'https://x/b.png', status: 'afk' }] },
  });
  expect(usePictureCache.getState().pictures).toMatchObject({ ana: 'https://x/a.png', bob: 'https://x/b.png' });
});

it('convertChannelsStatus tolerates a missing members list', () => {
  expect(convertChannelsStatus({ r: { channelId: 'c' } as never })).toEqual({ r: { channelId: 'c', members: [] } });
});

it.each([
  ['by name', { channelId: 'c1', channelName: 'Escuadra', by: 'alice' }, 'alice te quitó del canal Escuadra'],
  ['from a service that names nobody', { channelId: 'c1' }, 'Te quitaron del canal Norte'],
])('a removal from a channel takes it off the rail and says so, %s', (_label, payload, text) => {
  vi.mocked(notify).mockClear();
  useChannelStore.setState({ channels: [{ id: 'c1', name: 'Norte' } as never, { id: 'c2', name: 'Sur' } as never], selectedChannelId: 'c1' });
  s.fire('channel:member-removed', payload);
  expect(useChannelStore.getState().channels.map((c) => c.id)).toEqual(['c2']);
  expect(useChannelStore.getState().selectedChannelId).toBeNull();
  expect(notify).toHaveBeenCalledExactlyOnceWith(text);
});
