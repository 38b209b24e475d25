// The three board windows of a channel: their ids, and opening or closing them.
import { useLayoutStore } from '../../core/layout/layoutStore';

export type BoardType = 'tactical-fleet' | 'tactical-ops' | 'squadron';

export const BOARD_TITLES: Record<BoardType, string> = {
  'tactical-fleet': 'Tactical Fleet',
  'tactical-ops': 'VU-Durozodu Div',
  squadron: 'Escuadrón',
};

export const BOARD_TYPES: readonly BoardType[] = ['tactical-fleet', 'tactical-ops', 'squadron'];

export const boardId = (type: BoardType, channelId: string) => `${type}:${channelId}`;

const isOpen = (id: string) => useLayoutStore.getState().modules.some((m) => m.id === id);

export function openBoard(type: BoardType, channelId: string): void {
  useLayoutStore.getState().openModule({ id: boardId(type, channelId), type, title: BOARD_TITLES[type], channelId });
}

export function toggleBoard(type: BoardType, channelId: string): void {
  const id = boardId(type, channelId);
  if (isOpen(id)) useLayoutStore.getState().closeModule(id);
  else openBoard(type, channelId);
}

/** A board of the channel is open (a window bound to no channel counts for the one selected). */
export function anyBoardOpen(modules: readonly { type: string; channelId?: string }[], channelId: string): boolean {
  return modules.some((m) => (BOARD_TYPES as readonly string[]).includes(m.type) && (m.channelId ?? channelId) === channelId);
}
