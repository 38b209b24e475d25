// The "Escuadrón" board: 840 by 480 logical pixels scaled to its window, two columns of room cards.
import { ownValue } from './ops-geometry';

export const BOARD_W = 840;
export const BOARD_H = 480;
export const CARD_W = 400;

/** Card i's starting place: two columns 420 apart, rows 220 apart. */
export const defaultCardPosition = (i: number) => ({ x: 20 + (i % 2) * 420, y: 20 + Math.floor(i / 2) * 220 });

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The saved place of a room's card, or its default; saved places are kept on the board. */
export function cardPosition(saved: unknown, channelId: string, roomId: string, i: number): { x: number; y: number } {
  const entry = ownValue(ownValue(saved, channelId), roomId) as { x?: unknown; y?: unknown } | undefined;
  if (entry && finite(entry.x) && finite(entry.y)) return keepOnBoard(entry.x, entry.y);
  return defaultCardPosition(i);
}

export function keepOnBoard(x: number, y: number): { x: number; y: number } {
  return { x: Math.round(Math.min(BOARD_W - 40, Math.max(0, x))), y: Math.round(Math.max(0, y)) };
}

/** How much the board is scaled to fit a window body of the given size (1 before it is measured). */
export function boardScale(width: number, height: number): number {
  if (!(width > 0 && height > 0)) return 1;
  return Math.min(width / BOARD_W, height / BOARD_H);
}
