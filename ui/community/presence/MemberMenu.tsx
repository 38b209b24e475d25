// The menu of a member of the bar: a direct message, a friend request, their volume and a private note.
import { useEffect, useRef, useState } from 'react';
import type { Member } from '../../core/api/types';
import { peopleActions } from '../../core/people/peopleActions';
import { useUserNoteStore } from '../../core/people/userNoteStore';
import { useUserVolumeStore } from '../../core/people/userVolumeStore';
import { gainOfPercent, volumePercent } from './members';

export const MEMBER_MENU_WIDTH = 240;
const MARGIN = 8;

export function memberMenuPosition(at: { x: number; y: number }, self: boolean, view: { width: number; height: number }) {
  const height = self ? 150 : 360;
  return {
    left: Math.max(MARGIN, Math.min(at.x, view.width - MEMBER_MENU_WIDTH - MARGIN)),
    top: Math.max(MARGIN, Math.min(at.y, view.height - height - MARGIN)),
  };
}

interface Props {
  member: Member;
  x: number;
  y: number;
  self: boolean;
  inVoice: boolean;
  onClose(): void;
}

export function MemberMenu({ member, x, y, self, inVoice, onClose }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const gain = useUserVolumeStore((s) => s.volumes[member.id] ?? 1);
  const savedNote = useUserNoteStore((s) => s.notes[member.id] ?? '');
  const [note, setNote] = useState(savedNote);
  const noteRef = useRef({ note, savedNote });
  noteRef.current = { note, savedNote };
  const saveNote = () => {
    const { note: text, savedNote: saved } = noteRef.current;
    if (text !== saved) useUserNoteStore.getState().setNote(member.id, text);
  };

  useEffect(() => {
    const outside = (e: MouseEvent) => !ref.current?.contains(e.target as Node) && onClose();
    const escape = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('mousedown', outside);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('mousedown', outside);
      document.removeEventListener('keydown', escape);
      saveNote(); // a changed note is kept when the menu closes
    };
  }, [onClose]); // eslint-disable-line react-hooks/exhaustive-deps -- saveNote reads the latest text through a ref

  const actions = peopleActions();
  const relation = actions.relation?.(member.id) ?? 'none';
  const percent = volumePercent(gain);
  const setPercent = (p: number) => useUserVolumeStore.getState().setVolume(member.id, gainOfPercent(p));
  const pos = memberMenuPosition({ x, y }, self, { width: window.innerWidth, height: window.innerHeight });

  return (
    <div ref={ref} className="member-menu" role="menu" data-member-menu={member.username} style={{ ...pos, width: MEMBER_MENU_WIDTH }}>
      <div className="member-menu-head">
        <b>{member.username}</b>
        {!self && <div className="muted">{inVoice ? 'En sala de voz' : 'Sin actividad'}</div>}
      </div>
      {!self && (
        <>
          {actions.openDirectMessage && (
            <button
              className="ghost"
              onClick={() => {
                actions.openDirectMessage?.({ id: member.id, username: member.username, avatarUrl: member.avatarUrl });
                onClose();
              }}
            >
              Mensaje directo
            </button>
          )}
          {actions.sendFriendRequest && relation !== 'friend' && (
            <button
              className="ghost"
              disabled={relation === 'outgoing'}
              title={relation === 'outgoing' ? 'Solicitud pendiente de respuesta' : 'Enviar solicitud de amistad'}
              onClick={() => {
                actions.sendFriendRequest?.(member.username);
                onClose();
              }}
            >
              Añadir amigo{relation === 'outgoing' && <span className="muted"> Enviada</span>}
            </button>
          )}
          <div className="row member-volume">
            <span data-member-volume>{`${percent}%`}</span>
            <button className="ghost" aria-label="Bajar volumen" disabled={percent <= 0} onClick={() => setPercent(Math.max(0, percent - 10))}>
              −
            </button>
            <button className="ghost" title="Restablecer 100%" onClick={() => useUserVolumeStore.getState().setVolume(member.id, 1)}>
              100%
            </button>
            <button className="ghost" aria-label="Subir volumen" disabled={percent >= 150} onClick={() => setPercent(Math.min(150, percent + 10))}>
              +
            </button>
          </div>
        </>
      )}
      {!self && (
        <label className="member-note">
          Nota privada
          <textarea placeholder="Solo visible para ti…" maxLength={500} value={note} onChange={(e) => setNote(e.target.value)} onBlur={saveNote} />
        </label>
      )}
    </div>
  );
}
