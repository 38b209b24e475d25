// The board windows' types, instance ids and titles, and the toggles the dock entries call.
import { useLayoutStore } from '../../core/layout/layoutStore';
import type { DockActive } from '../../core/layout/registry';

export const BOARD_TYPES = {
  whiteboard: { type: 'whiteboard', title: 'Pizarra personal' },
  whiteboardChannel: { type: 'whiteboard-channel', title: 'Pizarra del canal' },
  notes: { type: 'notes', title: 'Notas personales' },
  notesChannel: { type: 'notes-channel', title: 'Notas del canal' },
  documents: { type: 'document-viewer', title: 'Documentos' },
} as const;

type Kind = keyof typeof BOARD_TYPES;
const CHANNEL_KINDS = new Set<Kind>(['whiteboardChannel', 'notesChannel', 'documents']);

/** The one window of a kind: per channel for the shared ones, one for each personal one. */
export const boardWindowId = (kind: Kind, channelId?: string) =>
  CHANNEL_KINDS.has(kind) ? `${BOARD_TYPES[kind].type}:${channelId}` : BOARD_TYPES[kind].type;

export const isBoardOpen = (kind: Kind, channelId?: string) => {
  const id = boardWindowId(kind, channelId);
  return useLayoutStore.getState().modules.some((m) => m.id === id);
};

export function toggleBoard(kind: Kind, channelId?: string): void {
  if (CHANNEL_KINDS.has(kind) && !channelId) return;
  const layout = useLayoutStore.getState();
  const id = boardWindowId(kind, channelId);
  if (isBoardOpen(kind, channelId)) return layout.closeModule(id);
  const { type, title } = BOARD_TYPES[kind];
  layout.openModule(CHANNEL_KINDS.has(kind) ? { id, type, title, channelId } : { id, type, title });
}

/** A dock entry with a shared and a personal window: "group" over "personal" over "inactive". */
export function pairActive(shared: Kind, personal: Kind, channelId: string | null): DockActive {
  if (channelId && isBoardOpen(shared, channelId)) return 'group';
  return isBoardOpen(personal) ? 'personal' : 'inactive';
}
