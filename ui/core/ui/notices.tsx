// Short notices that tell the user what happened to them (moved, disconnected, removed).
import { create } from 'zustand';

export const NOTICE_MS = 8000;

interface Notice {
  id: number;
  text: string;
}

const useNoticeStore = create<{ notices: Notice[] }>()(() => ({ notices: [] }));
let nextId = 1;

export function notify(text: string): void {
  const notice = { id: nextId++, text };
  useNoticeStore.setState((s) => ({ notices: [...s.notices, notice] }));
  setTimeout(() => dismiss(notice.id), NOTICE_MS);
}

function dismiss(id: number): void {
  useNoticeStore.setState((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}

export function Notices() {
  const notices = useNoticeStore((s) => s.notices);
  if (notices.length === 0) return null;
  return (
    <div className="notices" role="status">
      {notices.map((n) => (
        <div key={n.id} className="notice" data-notice>
          <span>{n.text}</span>
          <button className="ghost" title="Cerrar" onClick={() => dismiss(n.id)}>
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}
