// The realtime dispatcher's document entries: the service's notices for the channel's document
// viewer (it only gets them while a viewer has joined).
import { registerRealtimeListeners } from '../../../core/realtime/listeners';
import { readDocument, syncTarget, useDocumentStore, type DocumentRecord, type SyncNotice } from './documentStore';

const store = () => useDocumentStore.getState();

/** Makes the document current (unless it already is) and turns to the page. */
function show(documentId: string, page: unknown): void {
  const s = store();
  if (!s.documents.some((d) => d.id === documentId)) return;
  if (s.currentDocumentId !== documentId) s.setCurrentDocument(documentId);
  if (typeof page === 'number') store().setPage(page);
}

export function documentHandlers() {
  return {
    'document:state': (p: { documents?: unknown; documentId?: unknown; page?: unknown }) => {
      if (!p || !Array.isArray(p.documents)) return;
      store().setDocuments(p.documents.map(readDocument).filter((d): d is DocumentRecord => d !== null));
      if (typeof p.documentId !== 'string') return;
      // A viewer left free keeps what it shows when it joins again; it goes to the presenter's
      // document only when it shows none.
      const s = store();
      if (!s.following && s.currentDocumentId) return;
      show(p.documentId, p.page);
    },
    'document:shared': (p: { document?: unknown; documentId?: unknown; page?: unknown }) => {
      const doc = readDocument(p?.document);
      if (!doc) return;
      store().addDocument(doc);
      show(doc.id, p.page);
    },
    'document:sync': (p: SyncNotice) => {
      const target = syncTarget(store(), p);
      if (target) show(target.documentId, target.page);
    },
    'document:deleted': (p: { documentId?: unknown }) => {
      if (typeof p?.documentId === 'string') store().removeDocument(p.documentId);
    },
  };
}

export const registerDocumentListeners = () => registerRealtimeListeners(documentHandlers());
