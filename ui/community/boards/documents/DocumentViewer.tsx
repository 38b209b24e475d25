// The channel's document viewer: choose a document, turn its pages (followers go along with the
// presenter, the user who uploaded it), upload and delete.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { documentContentUrl, TransferError } from '../../../core/api/documents';
import { mayManageIn } from '../../../core/api/permissions';
import type { ModuleContentProps } from '../../../core/layout/registry';
import { loadBinary } from '../../../core/sameOrigin';
import { useAuthStore } from '../../../core/stores/authStore';
import { confirmInApp } from '../../../core/ui/confirm';
import { useChannelStore } from '../../channels/channelStore';
import { emitToBoard } from '../emit';
import { DocumentImage, type BinaryLoader } from './DocumentImage';
import { useDocumentStore, type DocumentRecord } from './documentStore';
import { pageStep } from './pages';
import { errorMessage, type PdfEngine } from './pdf';
import { pdfjsEngine } from './pdfjs-engine';
import { PdfView } from './PdfView';
import { useDocumentJoin } from './use-document-join';

export const ACCEPTED_FILES = '.pdf,.png,.jpg,.jpeg,.gif,.webp';
export const FOLLOWING_TITLE = 'Vista libre — dejar de seguir al presentador';
export const FREE_TITLE = 'Seguir la vista del presentador (dueño del archivo)';
export const uploadingText = (name: string) => `Subiendo "${name}"…`;
export const deleteQuestion = (name: string) => `¿Eliminar "${name}"? Esta acción no se puede deshacer.`;

const isPicture = (d: DocumentRecord) => d.mime_type.startsWith('image/');
// Transfers already word their failures ("ERROR 413: …", "ERROR red: …"); anything else as it came.
const transferText = (e: unknown) => (e instanceof TransferError ? e.message : `ERROR: ${errorMessage(e)}`);
const typing = (el: EventTarget) => el instanceof HTMLInputElement || el instanceof HTMLSelectElement || el instanceof HTMLTextAreaElement;

export interface DocumentViewerProps {
  channelId: string;
  engine?: PdfEngine;
  loadPicture?: BinaryLoader;
}

export function DocumentViewer({ channelId, engine = pdfjsEngine, loadPicture = loadBinary }: DocumentViewerProps) {
  const joinError = useDocumentJoin(channelId);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const channel = useChannelStore((s) => s.channels.find((c) => c.id === channelId));
  const documents = useDocumentStore((s) => s.documents);
  const currentId = useDocumentStore((s) => s.currentDocumentId);
  const page = useDocumentStore((s) => s.currentPage);
  const pageCount = useDocumentStore((s) => s.pageCount);
  const following = useDocumentStore((s) => s.following);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const current = documents.find((d) => d.id === currentId) ?? null;
  const store = useDocumentStore.getState;
  const sync = (documentId: string, p: number) => emitToBoard('document:sync', { channelId, documentId, page: p });

  // A picture is one page.
  const pictureShown = !!current && isPicture(current);
  useEffect(() => {
    if (pictureShown) store().setPageCount(1);
  }, [pictureShown, currentId, store]);

  const choose = (id: string) => {
    if (!id) return store().setCurrentDocument(null);
    store().setCurrentDocument(id);
    sync(id, 1);
  };
  const turn = (step: number) => {
    const s = store();
    if (!s.currentDocumentId) return;
    s.setPage(s.currentPage + step);
    const now = store().currentPage;
    if (now !== s.currentPage) sync(s.currentDocumentId, now);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (typing(e.target)) return;
    const step = pageStep(e.key);
    if (!step) return;
    e.preventDefault();
    turn(step);
  };

  const upload = async (file: File) => {
    setError(null);
    setStatus(uploadingText(file.name));
    try {
      await store().uploadFile(channelId, file);
    } catch (e) {
      setError(transferText(e));
    } finally {
      setStatus(null);
    }
  };
  const remove = async (doc: DocumentRecord) => {
    if (!(await confirmInApp(deleteQuestion(doc.original_name), 'Eliminar'))) return;
    setError(null);
    try {
      await store().deleteFromService(channelId, doc.id);
    } catch (e) {
      setError(transferText(e));
    }
  };
  const pickFile = () => fileInput.current?.click();

  const othersDocument = !!current && current.uploaded_by !== userId;
  const mayDelete = !!current && (current.uploaded_by === userId || mayManageIn(channel, 'manage_documents', userId));

  const body = () => {
    if (!current)
      return (
        <div className="doc-empty">
          <span className="muted">Sin documento activo</span>
          <button className="primary" onClick={pickFile} disabled={!!status}>
            Subir documento
          </button>
        </div>
      );
    const url = documentContentUrl(channelId, current.filename);
    if (isPicture(current)) return <DocumentImage url={url} mimeType={current.mime_type} name={current.original_name} load={loadPicture} />;
    return <PdfView url={url} page={page} engine={engine} onPageCount={store().setPageCount} />;
  };

  return (
    <div className="doc" tabIndex={0} onKeyDown={onKeyDown} data-documents={channelId}>
      <div className="doc-toolbar">
        <select aria-label="Documento" value={currentId ?? ''} onChange={(e) => choose(e.target.value)}>
          <option value="">— Sin documento —</option>
          {documents.map((d) => (
            <option key={d.id} value={d.id}>
              {d.original_name}
            </option>
          ))}
        </select>
        <div className="doc-pages">
          <button aria-label="Página anterior" disabled={!current || page <= 1} onClick={() => turn(-1)}>
            ‹
          </button>
          <span className="doc-page">
            {page} / {current && pageCount !== null ? pageCount : '—'}
          </span>
          <button aria-label="Página siguiente" disabled={!current || (pageCount !== null && page >= pageCount)} onClick={() => turn(1)}>
            ›
          </button>
        </div>
        {othersDocument && (
          <button
            className={`doc-follow${following ? ' chosen' : ''}`}
            aria-pressed={following}
            title={following ? FOLLOWING_TITLE : FREE_TITLE}
            onClick={() => store().setFollowing(!following)}
          >
            {following ? '⚓ Siguiendo' : '⚓ Libre'}
          </button>
        )}
        <span className="doc-spacer" />
        {current && mayDelete && (
          <button className="ghost" title="Eliminar documento" aria-label="Eliminar documento" onClick={() => void remove(current)}>
            🗑
          </button>
        )}
        <button title="Subir documento" aria-label="Subir documento" onClick={pickFile} disabled={!!status}>
          ⤒
        </button>
        <input
          ref={fileInput}
          type="file"
          accept={ACCEPTED_FILES}
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            if (file) void upload(file);
          }}
        />
      </div>
      {status && <div className="doc-status muted">{status}</div>}
      {joinError && <div className="err doc-error" role="alert">{joinError}</div>}
      {error && <div className="err doc-error" role="alert">{error}</div>}
      <div className="doc-body">{body()}</div>
    </div>
  );
}

export const DocumentViewerModule = ({ module }: ModuleContentProps) => (module.channelId ? <DocumentViewer channelId={module.channelId} /> : null);
