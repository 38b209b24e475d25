// The notes windows: personal notes saved on this computer, channel notes shared live.
import type { ModuleContentProps } from '../../../core/layout/registry';
import { NOTES_MAX_LENGTH } from './notesSync';
import { usePersonalNotes } from './personalNotesStore';
import { useChannelNotes } from './use-channel-notes';

const count = (text: string) => `${text.length.toLocaleString('es-ES')} caracteres`;

function NotesView({ label, placeholder, text, onChange }: { label: string; placeholder: string; text: string; onChange(text: string): void }) {
  return (
    <div className="notes">
      <div className="notes-head">
        <span className="notes-label">{label}</span>
        <span className="notes-count muted">{count(text)}</span>
      </div>
      <textarea
        className="notes-text"
        aria-label={label}
        placeholder={placeholder}
        maxLength={NOTES_MAX_LENGTH}
        value={text}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

export function PersonalNotes() {
  const content = usePersonalNotes((s) => s.content);
  return (
    <NotesView
      label="Personal · guardado localmente"
      placeholder="Tus notas personales…"
      text={content}
      onChange={(t) => usePersonalNotes.getState().setContent(t)}
    />
  );
}

export function ChannelNotes({ channelId }: { channelId: string }) {
  const notes = useChannelNotes(channelId);
  return <NotesView label="Canal · en tiempo real" placeholder="Notas del canal — visible para todos…" text={notes.text} onChange={notes.edit} />;
}

export const PersonalNotesModule = () => <PersonalNotes />;
export const ChannelNotesModule = ({ module }: ModuleContentProps) => (module.channelId ? <ChannelNotes channelId={module.channelId} /> : null);
