// One confirmation dialog in the program's own look, instead of the web view's native one (which
// inside the desktop program shows its page address as title and English buttons).
import { useEffect, useRef } from 'react';
import { create } from 'zustand';

interface Pending {
  question: string;
  confirmLabel: string;
  details: readonly string[];
  answer(yes: boolean): void;
}

const useConfirmStore = create<{ pending: Pending | null }>()(() => ({ pending: null }));

/**
 * Asks a yes/no question; a newer question answers an open one with "no". `details` are lines
 * shown under the question (what the user agrees to).
 */
export function confirmInApp(question: string, confirmLabel = 'Aceptar', details: readonly string[] = []): Promise<boolean> {
  useConfirmStore.getState().pending?.answer(false);
  return new Promise((resolve) => {
    const pending: Pending = {
      question,
      confirmLabel,
      details,
      answer(yes) {
        if (useConfirmStore.getState().pending === pending) useConfirmStore.setState({ pending: null });
        resolve(yes);
      },
    };
    useConfirmStore.setState({ pending });
  });
}

export function ConfirmDialog() {
  const pending = useConfirmStore((s) => s.pending);
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!pending) return;
    cancelRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') pending.answer(false);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [pending]);
  if (!pending) return null;
  return (
    <div className="confirm-backdrop" onMouseDown={(e) => e.target === e.currentTarget && pending.answer(false)}>
      <div className="confirm" role="alertdialog" aria-modal="true" aria-label={pending.question}>
        <p>{pending.question}</p>
        {pending.details.length > 0 && (
          <div className="confirm-details">
            {pending.details.map((line, i) => (
              <div key={i}>{line}</div>
            ))}
          </div>
        )}
        <div className="row" style={{ justifyContent: 'flex-end' }}>
          <button ref={cancelRef} onClick={() => pending.answer(false)}>
            Cancelar
          </button>
          <button className="danger" onClick={() => pending.answer(true)}>
            {pending.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
