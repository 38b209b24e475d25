// Private notes about other users, kept across restarts; only this user sees them.
import { create } from 'zustand';
import { readSaved, writeSaved } from '../core/persist';

export const USER_NOTES_KEY = 'zefra-user-notes';
export const NOTE_MAX_LENGTH = 500;

export interface UserNoteState {
  notes: Record<string, string>;
  setNote(userId: string, text: string): void;
  getNote(userId: string): string;
}

function restore(): Record<string, string> {
  const raw = readSaved(USER_NOTES_KEY, 0, (s) => s)?.state.notes;
  const out: Record<string, string> = {};
  if (raw && typeof raw === 'object')
    for (const [id, v] of Object.entries(raw as Record<string, unknown>)) if (typeof v === 'string' && v.trim()) out[id] = v;
  return out;
}

export const useUserNoteStore = create<UserNoteState>()((set, get) => ({
  notes: restore(),
  setNote(userId, text) {
    set((s) => {
      const notes = { ...s.notes };
      const cut = Array.from(text).slice(0, NOTE_MAX_LENGTH).join('');
      if (cut.trim() === '') delete notes[userId];
      else notes[userId] = cut;
      return { notes };
    });
    writeSaved(USER_NOTES_KEY, { notes: get().notes }, 0);
  },
  getNote(userId) {
    return get().notes[userId] ?? '';
  },
}));
export const userNoteStore = useUserNoteStore;
