// The microphone, deafen and leave buttons shared by the voice panel and the compact bar.
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { HeadphonesIcon, HeadphonesOffIcon, LeaveIcon, MicIcon, MicOffIcon } from './icons';
import { leaveRoom } from './room-membership';
import { useVoiceStore } from './voiceStore';

type Extra = ButtonHTMLAttributes<HTMLButtonElement> & Record<`data-${string}`, boolean | string | undefined>;

interface IconButtonProps {
  extra: Extra;
  /** Drawn red: what the button controls is off. */
  off: boolean;
  pressed?: boolean;
  title: string;
  onClick(): void;
  children: ReactNode;
}

function IconButton({ extra, off, pressed, title, onClick, children }: IconButtonProps) {
  return (
    <button {...extra} type="button" className={`ghost icon-button${off ? ' off' : ''}`} title={title} aria-pressed={pressed} onClick={onClick}>
      {children}
    </button>
  );
}

export function MicButton(extra: Extra) {
  const hardMuted = useVoiceStore((s) => s.hardMuted);
  const deafened = useVoiceStore((s) => s.deafened);
  // Deafened closes the microphone too, so it is drawn off then as well.
  const off = hardMuted || deafened;
  return (
    <IconButton extra={extra} off={off} pressed={hardMuted} title={hardMuted ? 'Reactivar micrófono' : 'Silenciar micrófono'} onClick={() => useVoiceStore.getState().toggleHardMute()}>
      {off ? <MicOffIcon /> : <MicIcon />}
    </IconButton>
  );
}

export function DeafenButton(extra: Extra) {
  const deafened = useVoiceStore((s) => s.deafened);
  return (
    <IconButton
      extra={extra}
      off={deafened}
      pressed={deafened}
      title={deafened ? 'Desactivar ensordecimiento' : 'Ensordecerse (no escuchar nada)'}
      onClick={() => useVoiceStore.getState().toggleDeafen()}
    >
      {deafened ? <HeadphonesOffIcon /> : <HeadphonesIcon />}
    </IconButton>
  );
}

export function LeaveButton(extra: Extra) {
  return (
    <IconButton extra={extra} off={false} title="Desconectarse de la sala" onClick={() => leaveRoom()}>
      <LeaveIcon />
    </IconButton>
  );
}
