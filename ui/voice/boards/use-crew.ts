// The crew of every room from the stores, for a board to draw.
import { useCallback } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useChannelStore } from '../../community/channels/channelStore';
import { usePictureCache } from '../../core/people/pictureCache';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { useConnectionStore } from '../../core/realtime/connection';
import { useAuthStore } from '../../core/stores/authStore';
import { useVoiceStore } from '../voiceStore';
import { crewOf, type CrewMember } from './crew';

export function useCrew(): (roomId: string) => CrewMember[] {
  const channelsStatus = useChannelStore((s) => s.channelsStatus);
  const pictures = usePictureCache((s) => s.pictures);
  const user = useAuthStore((s) => s.user);
  const ownStatus = useOwnStatusStore((s) => s.status);
  // Nothing said reaches anyone while the service cannot be reached.
  const down = useConnectionStore((s) => s.state === 'down');
  const v = useVoiceStore(useShallow((s) => ({ currentRoomId: s.currentRoomId, occupants: s.occupants, localSpeaking: s.localSpeaking, hardMuted: s.hardMuted, deafened: s.deafened })));
  return useCallback(
    (roomId: string) =>
      crewOf(roomId, {
        currentRoomId: v.currentRoomId,
        self: user ? { id: user.id, username: user.username, avatarUrl: user.avatarUrl ?? null, status: ownStatus, speaking: v.localSpeaking && !down, muted: v.hardMuted, deafened: v.deafened } : null,
        occupants: v.occupants,
        channelsStatus,
        pictures,
      }),
    [v, user, ownStatus, down, channelsStatus, pictures],
  );
}
