// The card a right-click on another user's chip opens: that user's playback volume (kept for
// good), a private note and, for moderators, the disconnect action.
import { useEffect, useRef, useState } from 'react';
import { useUserNoteStore } from '../core/people/userNoteStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';

export type PopoverPlace = 'tree' | 'grid';

/** Slider position for a volume: the square root scale makes 100 the default and 200 four times as loud. */
export const volumeToPosition = (volume: number) => Math.round(Math.sqrt(volume) * 100);
export const positionToVolume = (position: number) => (position / 100) ** 2;

/** Keeps the card inside the window. */
export function popoverPosition(x: number, y: number, place: PopoverPlace, width: number, height: number) {
  return { left: Math.min(x, width - 250), top: Math.min(y, height - (place === 'tree' ? 215 : 110)) };
}

interface Props {
  userId: string;
  x: number;
  y: number;
  place: PopoverPlace;
  onClose(): void;
  /** Present for moderators looking at another user. */
  onDisconnect?: () => void;
}

export function VolumePopover({ userId, x, y, place, onClose, onDisconnect }: Props) {
  const volume = useUserVolumeStore((s) => s.volumes[userId] ?? 1);
  const setVolume = useUserVolumeStore((s) => s.setVolume);
  const setNote = useUserNoteStore((s) => s.setNote);
  // Edited locally so a note may start with a blank; the store drops blank notes.
  const [note, setNoteText] = useState(() => useUserNoteStore.getState().getNote(userId));
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (card.current && !card.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener('mousedown', outside, true);
    return () => window.removeEventListener('mousedown', outside, true);
  }, [onClose]);

  const position = volumeToPosition(volume);
  const { left, top } = popoverPosition(x, y, place, window.innerWidth, window.innerHeight);
  const filled = Math.min(100, Math.round(Math.sqrt(volume) * 50));
  return (
    <div ref={card} className="menu volume-popover" style={{ left, top, width: 240 }} data-user={userId}>
      <div className="menu-title">Volumen — se guarda permanentemente</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '0 8px' }}>
        <input
          type="range"
          min={0}
          max={200}
          step={1}
          value={position}
          aria-label="Volumen"
          style={place === 'tree' ? { flex: 1, background: `linear-gradient(to right, #34d399 ${filled}%, #3f3f46 ${filled}%)` } : { flex: 1 }}
          onChange={(e) => setVolume(userId, positionToVolume(Number(e.target.value)))}
        />
        <span style={{ minWidth: 40, textAlign: 'right' }}>{position}%</span>
      </div>
      {place === 'tree' && (
        <label style={{ display: 'flex', flexDirection: 'column', gap: 4, padding: '4px 8px' }}>
          Nota privada
          <textarea rows={2} maxLength={500} placeholder="Solo visible para ti…" value={note} onChange={(e) => {
              setNoteText(e.target.value);
              setNote(userId, e.target.value);
            }} />
        </label>
      )}
      {place === 'tree' && onDisconnect && (
        <button
          onClick={() => {
            onDisconnect();
            onClose();
          }}
        >
          Desconectar de la sala
        </button>
      )}
    </div>
  );
}
