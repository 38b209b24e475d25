// The "Flota" dock entry's right-click list: the three views of the selected channel.
import { useRef } from 'react';
import { create } from 'zustand';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useChannelStore } from '../../community/channels/channelStore';
import { BOARD_TITLES, BOARD_TYPES, boardId, openBoard } from './open';
import { useDismiss } from '../../core/ui/use-dismiss';

export const useFleetPicker = create<{ at: { x: number; y: number } | null }>()(() => ({ at: null }));

export function FleetPicker() {
  const at = useFleetPicker((s) => s.at);
  const channelId = useChannelStore((s) => s.selectedChannelId);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === s.selectedChannelId));
  const modules = useLayoutStore((s) => s.modules);
  const box = useRef<HTMLDivElement>(null);
  const close = () => useFleetPicker.setState({ at: null });

  useDismiss(!!at, box, close);

  if (!at || !channelId) return null;
  return (
    <div ref={box} className="chat-picker" role="menu" data-fleet-picker style={{ left: at.x, bottom: Math.max(8, window.innerHeight - at.y + 8) }}>
      <div className="chat-picker-title">Flota{channel ? ` · ${channel.name}` : ''}</div>
      {BOARD_TYPES.map((type) => {
        const id = boardId(type, channelId);
        const isOpen = modules.some((m) => m.id === id);
        return (
          <button
            key={type}
            role="menuitem"
            className="chat-picker-item"
            onClick={() => {
              if (isOpen) useLayoutStore.getState().focusModule(id);
              else openBoard(type, channelId);
              close();
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              if (isOpen) useLayoutStore.getState().closeModule(id);
            }}
          >
            {BOARD_TITLES[type]}
            {isOpen && <span className="chat-picker-open">abierto</span>}
          </button>
        );
      })}
    </div>
  );
}
