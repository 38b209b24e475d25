// The shared boards: whiteboard, notes and documents, each window type with its dock entry, and
// the realtime dispatcher's document entries.
import { useEffect } from 'react';
import { registerDockEntry, registerModule, registerPanel, type ModuleType } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../channels/channelStore';
import { DocumentViewerModule } from './documents/DocumentViewer';
import { useDocumentStore } from './documents/documentStore';
import { registerDocumentListeners } from './documents/realtime';
import { ChannelNotesModule, PersonalNotesModule } from './notes/Notes';
import { BOARD_TYPES, isBoardOpen, pairActive, toggleBoard } from './open';
import { ChannelWhiteboardModule, PersonalWhiteboardModule } from './whiteboard/Whiteboard';

/** Another user's session must not see this one's documents. */
function BoardsSession(): null {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(
    () => () => {
      useDocumentStore.getState().reset();
      useDocumentStore.getState().setFollowing(true);
    },
    [userId],
  );
  return null;
}

const moduleType = (
  kind: keyof typeof BOARD_TYPES,
  component: ModuleType['component'],
  width: number,
  height: number,
  closeOnChannelSwitch: boolean,
): ModuleType => ({
  id: BOARD_TYPES[kind].type,
  title: BOARD_TYPES[kind].title,
  surface: 'canvas',
  origin: 'core',
  component,
  defaultSize: { width, height },
  closeOnChannelSwitch,
});

const selected = () => useChannelStore.getState().selectedChannelId;

export function registerSharedBoards(): void {
  registerDocumentListeners();
  registerModule(moduleType('whiteboard', PersonalWhiteboardModule, 720, 520, false));
  registerModule(moduleType('whiteboardChannel', ChannelWhiteboardModule, 720, 520, true));
  registerModule(moduleType('notes', PersonalNotesModule, 420, 400, false));
  registerModule(moduleType('notesChannel', ChannelNotesModule, 420, 400, true));
  registerModule(moduleType('documents', DocumentViewerModule, 680, 560, true));

  registerDockEntry({
    id: 'whiteboard',
    label: 'Pizarra',
    icon: '🖌️',
    origin: 'core',
    order: 40,
    build() {
      const channelId = selected();
      return {
        tooltip: 'Pizarra\nClick: del canal · Click derecho: personal',
        enabled: !!channelId,
        active: pairActive('whiteboardChannel', 'whiteboard', channelId),
        onClick: () => channelId && toggleBoard('whiteboardChannel', channelId),
        onAltClick: () => toggleBoard('whiteboard'),
      };
    },
  });
  registerDockEntry({
    id: 'notes',
    label: 'Notas',
    icon: '📝',
    origin: 'core',
    order: 50,
    build() {
      const channelId = selected();
      return {
        tooltip: 'Notas\nClick: del canal · Click derecho: personales',
        enabled: !!channelId,
        active: pairActive('notesChannel', 'notes', channelId),
        onClick: () => channelId && toggleBoard('notesChannel', channelId),
        onAltClick: () => toggleBoard('notes'),
      };
    },
  });
  registerDockEntry({
    id: 'document-viewer',
    label: 'Documentos',
    icon: '📄',
    origin: 'core',
    order: 60,
    build() {
      const channelId = selected();
      return {
        tooltip: 'Documentos',
        enabled: !!channelId,
        active: channelId && isBoardOpen('documents', channelId) ? 'group' : 'inactive',
        onClick: () => channelId && toggleBoard('documents', channelId),
      };
    },
  });
  registerPanel({ id: 'boards-session', slot: 'session', order: 45, component: BoardsSession });
}
