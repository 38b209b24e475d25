// One system-wide shortcut: its key cap and a button that takes the next key press as the new one.
import { useEffect, useState } from 'react';
import { acceleratorFromKey, acceleratorLabel } from './accelerator';

export function ShortcutCaptureRow({ label, value, onChange }: { label: string; value: string; onChange(accelerator: string): void }) {
  const [capturing, setCapturing] = useState(false);
  useEffect(() => {
    if (!capturing) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.code === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) return setCapturing(false);
      const accelerator = acceleratorFromKey(e);
      if (!accelerator) return;
      onChange(accelerator);
      setCapturing(false);
    };
    // Capture phase: the page's own shortcuts never see the key being assigned.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing, onChange]);
  return (
    <div className="row" data-shortcut-row={label} style={{ justifyContent: 'space-between', gap: 8, margin: '6px 0' }}>
      <span>{label}</span>
      <span className="row" style={{ gap: 8 }}>
        <kbd className="keycap" data-shortcut-value>{acceleratorLabel(value)}</kbd>
        <button onClick={() => setCapturing(true)} disabled={capturing}>
          {capturing ? 'Presioná…' : 'Cambiar'}
        </button>
      </span>
    </div>
  );
}
