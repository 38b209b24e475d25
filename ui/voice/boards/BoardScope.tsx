// Which channel a board window shows. A window opened for a channel stays when the user switches
// to another one (the boards do not close on a switch), but rooms are known only for the selected
// channel; such a window offers to go back to its channel instead of drawing a board without rooms.
import type { ReactNode } from 'react';
import type { Channel } from '../../core/api/types';
import type { ModuleRecord } from '../../core/layout/module';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../../community/channels/channelStore';

export interface BoardChannel {
  channelId: string;
  channel: Channel | undefined;
  /** The channel owner edits the boards. */
  isOwner: boolean;
}

/** The channel a window stands for: its own, or the selected one for a window bound to none. */
export function boardChannelId(module: Pick<ModuleRecord, 'channelId'>, selected: string | null): string | null {
  return module.channelId ?? selected;
}

export function BoardScope({ module, children }: { module: ModuleRecord; children: (scope: BoardChannel) => ReactNode }) {
  const selected = useChannelStore((s) => s.selectedChannelId);
  const channels = useChannelStore((s) => s.channels);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const channelId = boardChannelId(module, selected);
  if (!channelId) return <div className="board-empty muted">Selecciona un canal</div>;
  const channel = channels.find((c) => c.id === channelId);
  if (channelId !== selected)
    return (
      <div className="board-empty muted">
        <div>Este tablero es del canal {channel ? `«${channel.name}»` : 'que no está seleccionado'}.</div>
        {channel && (
          <button style={{ marginTop: 8 }} onClick={() => void useChannelStore.getState().selectChannel(channelId)}>
            Ir al canal
          </button>
        )}
      </div>
    );
  return <>{children({ channelId, channel, isOwner: !!channel && !!userId && channel.owner_id === userId })}</>;
}
