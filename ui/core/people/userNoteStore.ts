// Private notes about other users, kept across restarts; only this user sees them.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../persist';
import { isUserId, ownEntry, restoreUserMap, withEntry, withoutEntry } from './userMap';

export const USER_NOTES_KEY = 'zefra-user-notes';
export const NOTE_MAX_LENGTH = 500;
const SAVED_VERSION = 0;

export interface UserNoteState {
  notes: Record<string, string>;
  /** Ignored for anything that is not a user id. */
  setNote(userId: string, text: string): void;
  getNote(userId: string): string;
}

const cutNote = (text: string) => Array.from(text).slice(0, NOTE_MAX_LENGTH).join('');

/** The note about a user, or "" when there is none. */
export const noteOf = (notes: Record<string, string>, userId: string): string => ownEntry(notes, userId) ?? '';

/** Only non-blank texts under valid ids are taken from storage, cut to length, newest 500 at most. */
export function restoreNotes(raw: unknown) {
  return restoreUserMap(raw, (v) => (typeof v === 'string' && v.trim() ? cutNote(v) : undefined));
}

type Saved = Pick<UserNoteState, 'notes'>;
const storage = savedStorage<Saved>();
// Set by the load when the saved map held junk, so the cleaned map replaces it at once.
let rewriteAfterLoad = false;

export const useUserNoteStore = create<UserNoteState>()(
  persist(
    (set, get) => ({
      notes: {},
      setNote(userId, text) {
        if (!isUserId(userId)) return;
        set((s) => {
          const cut = cutNote(text);
          return { notes: cut.trim() === '' ? withoutEntry(s.notes, userId) : withEntry(s.notes, userId, cut) };
        });
      },
      getNote(userId) {
        return noteOf(get().notes, userId);
      },
    }),
    {
      name: USER_NOTES_KEY,
      version: SAVED_VERSION,
      storage,
      partialize: (s) => ({ notes: s.notes }),
      migrate: (state) => state as Saved,
      merge: (saved, current) => {
        const { map, changed } = restoreNotes((saved as { notes?: unknown } | undefined)?.notes);
        rewriteAfterLoad = changed;
        return { ...current, notes: map };
      },
      onRehydrateStorage: () => (state) => {
        if (state && rewriteAfterLoad) void storage.setItem(USER_NOTES_KEY, { state: { notes: state.notes }, version: SAVED_VERSION });
        rewriteAfterLoad = false;
      },
    },
  ),
);
export const userNoteStore = useUserNoteStore;
