// The channel's shared documents as the open viewer shows them: the list, the one shown and its
// page, whether this user follows the presenter, and the upload and delete transfers.
import { create } from 'zustand';
import { deleteDocument, TransferError, uploadDocument } from '../../../core/api/documents';
import { useAuthStore } from '../../../core/stores/authStore';
import { clampPage } from './pages';

export interface DocumentRecord {
  id: string;
  /** The name the service serves the content under. */
  filename: string;
  /** Display text only. */
  original_name: string;
  mime_type: string;
  /** The presenter: the only user whose page turns followers obey. */
  uploaded_by: string;
}

export interface DocumentState {
  documents: DocumentRecord[];
  currentDocumentId: string | null;
  currentPage: number;
  following: boolean;
  /** Pages of the current document, once the viewer has opened it. */
  pageCount: number | null;
  setDocuments(documents: DocumentRecord[]): void;
  addDocument(document: DocumentRecord): void;
  /** The current one gone: the last remaining document becomes current, or none. */
  removeDocument(documentId: string): void;
  /** At page 1; an id not in the list changes nothing. */
  setCurrentDocument(documentId: string | null): void;
  /** Whole numbers only, kept within 1 and the page count. */
  setPage(page: number): void;
  setFollowing(following: boolean): void;
  setPageCount(count: number | null): void;
  /** Empties the list; `following` stays as the user left it. */
  reset(): void;
  uploadFile(channelId: string, file: File): Promise<void>;
  deleteFromService(channelId: string, documentId: string): Promise<void>;
}

export const NO_SESSION_TEXT = 'Sesión no disponible';

// Ids and served names go into request paths (the delete carries the token): anything that
// could step out of the channel's path is not one of the service's.
const ID = /^[A-Za-z0-9_-]{1,64}$/;
const SERVED_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/;

/** A document record from the service, with only the fields used, or null when one is unusable. */
export function readDocument(raw: unknown): DocumentRecord | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
  if (typeof r.id !== 'string' || !ID.test(r.id) || !text(r.filename) || !SERVED_NAME.test(r.filename) || typeof r.original_name !== 'string') return null;
  if (!text(r.mime_type) || !text(r.uploaded_by)) return null;
  return { id: r.id, filename: r.filename, original_name: r.original_name, mime_type: r.mime_type, uploaded_by: r.uploaded_by };
}

const token = () => {
  const t = useAuthStore.getState().token;
  if (!t) throw new TransferError(NO_SESSION_TEXT);
  return t;
};

export const useDocumentStore = create<DocumentState>()((set, get) => ({
  documents: [],
  currentDocumentId: null,
  currentPage: 1,
  following: true,
  pageCount: null,

  setDocuments(documents) {
    const current = get().currentDocumentId;
    set({ documents });
    // What was shown went while this viewer was away: the same rule as a removal.
    if (current && !documents.some((d) => d.id === current)) get().setCurrentDocument(documents.length ? documents[documents.length - 1].id : null);
  },
  addDocument(document) {
    set((s) => {
      const at = s.documents.findIndex((d) => d.id === document.id);
      if (at < 0) return { documents: [...s.documents, document] };
      const documents = s.documents.slice();
      documents[at] = document;
      return { documents };
    });
  },
  removeDocument(documentId) {
    const s = get();
    if (!s.documents.some((d) => d.id === documentId)) return;
    const documents = s.documents.filter((d) => d.id !== documentId);
    set({ documents });
    if (s.currentDocumentId === documentId) get().setCurrentDocument(documents.length ? documents[documents.length - 1].id : null);
  },
  setCurrentDocument(documentId) {
    const s = get();
    if (documentId !== null && !s.documents.some((d) => d.id === documentId)) return;
    set({ currentDocumentId: documentId, currentPage: 1, pageCount: documentId === s.currentDocumentId ? s.pageCount : null });
  },
  setPage(page) {
    const s = get();
    const next = clampPage(page, s.pageCount);
    if (next !== null && s.currentDocumentId) set({ currentPage: next });
  },
  setFollowing: (following) => set({ following }),
  setPageCount(count) {
    if (count !== null && !(Number.isInteger(count) && count >= 1)) return;
    set((s) => ({ pageCount: count, currentPage: clampPage(s.currentPage, count) ?? 1 }));
  },
  reset: () => set({ documents: [], currentDocumentId: null, currentPage: 1, pageCount: null }),

  async uploadFile(channelId, file) {
    // The new document arrives as "document:shared", to this viewer too.
    await uploadDocument(channelId, file, token());
  },
  async deleteFromService(channelId, documentId) {
    // The list changes when "document:deleted" arrives.
    await deleteDocument(channelId, documentId, token());
  },
}));

export interface SyncNotice {
  documentId?: unknown;
  page?: unknown;
  userId?: unknown;
}

/**
 * Where a presenter's page turn takes this viewer, or null when it is ignored: only while
 * following, only for a listed document, only from the user who uploaded it, only a whole page.
 */
export function syncTarget(s: Pick<DocumentState, 'documents' | 'following'>, p: SyncNotice | null | undefined): { documentId: string; page: number } | null {
  if (!s.following || !p || typeof p.documentId !== 'string' || typeof p.userId !== 'string') return null;
  if (typeof p.page !== 'number' || !Number.isInteger(p.page)) return null;
  const doc = s.documents.find((d) => d.id === p.documentId);
  if (!doc || doc.uploaded_by !== p.userId) return null;
  return { documentId: doc.id, page: p.page };
}
