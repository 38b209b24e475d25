import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { usePictureCache } from '../../core/people/pictureCache';
import { useChannelStore, type ChannelsStatus, type StatusMember } from './channelStore';

type RawStatus = Record<string, { channelId: string; members: (string | StatusMember)[] }>;

/** Older services send members as plain names; both forms become records. */
export function convertChannelsStatus(raw: RawStatus): ChannelsStatus {
  const out: ChannelsStatus = {};
  for (const [roomId, entry] of Object.entries(raw ?? {})) {
    out[roomId] = {
      channelId: entry.channelId,
      members: (entry.members ?? []).map((m) => (typeof m === 'string' ? { username: m, avatarUrl: null } : m)),
    };
  }
  return out;
}

export function registerChannelListeners(): () => void {
  return registerRealtimeListeners({
    'channels:status': (raw: RawStatus) => {
      const map = convertChannelsStatus(raw);
      useChannelStore.getState().updateChannelsStatus(map);
      usePictureCache.getState().addPictures(Object.values(map).flatMap((e) => e.members));
    },
  });
}
