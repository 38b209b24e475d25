import { registerRealtimeListeners } from '../../core/realtime/listeners';
import { usePictureCache } from '../../core/people/pictureCache';
import { notify } from '../../core/ui/notices';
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

export const removedText = (channel: string | null, by?: string) =>
  `${by ? `${by} te quitó` : 'Te quitaron'} del canal${channel ? ` ${channel}` : ''}`;

export function registerChannelListeners(): () => void {
  return registerRealtimeListeners({
    // Removed by someone else: the channel goes from the rail at once, with a word on why.
    'channel:member-removed': (p: { channelId?: string; channelName?: string | null; by?: string }) => {
      if (!p?.channelId) return;
      const known = useChannelStore.getState().channels.find((c) => c.id === p.channelId);
      useChannelStore.getState().removeChannel(p.channelId);
      notify(removedText(p.channelName ?? known?.name ?? null, p.by));
    },
    'channels:status': (raw: RawStatus) => {
      const map = convertChannelsStatus(raw);
      useChannelStore.getState().updateChannelsStatus(map);
      usePictureCache.getState().addPictures(Object.values(map).flatMap((e) => e.members));
    },
  });
}
