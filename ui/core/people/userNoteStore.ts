// Private notes about other users, kept across restarts; only this user sees them.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../persist';

export const USER_NOTES_KEY = 'zefra-user-notes';
export const NOTE_MAX_LENGTH = 500;

export interface UserNoteState {
  notes: Record<string, string>;
  setNote(userId: string, text: string): void;
  getNote(userId: string): string;
}

/** Only non-blank texts are taken from storage. */
export function restoreNotes(raw: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (raw && typeof raw === 'object')
    for (const [id, v] of Object.entries(raw as Record<string, unknown>)) if (typeof v === 'string' && v.trim()) out[id] = v;
  return out;
}

export const useUserNoteStore = create<UserNoteState>()(
  persist(
    (set, get) => ({
      notes: {},
      setNote(userId, text) {
        set((s) => {
          const notes = { ...s.notes };
          const cut = Array.from(text).slice(0, NOTE_MAX_LENGTH).join('');
          if (cut.trim() === '') delete notes[userId];
          else notes[userId] = cut;
          return { notes };
        });
      },
      getNote(userId) {
        return get().notes[userId] ?? '';
      },
    }),
    {
      name: USER_NOTES_KEY,
      version: 0,
      storage: savedStorage<Pick<UserNoteState, 'notes'>>(),
      partialize: (s) => ({ notes: s.notes }),
      migrate: (state) => state as Pick<UserNoteState, 'notes'>,
      merge: (saved, current) => ({ ...current, notes: restoreNotes((saved as { notes?: unknown } | undefined)?.notes) }),
    },
  ),
);
export const userNoteStore = useUserNoteStore;
