// The personal notes: one text kept on this computer, saved at every change.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../../../core/persist';
import { NOTES_MAX_LENGTH } from './notesSync';

export const PERSONAL_NOTES_KEY = 'zefra-notes';
const SAVED_VERSION = 0;

export interface PersonalNotesState {
  content: string;
  setContent(content: string): void;
}

type Saved = Pick<PersonalNotesState, 'content'>;

export const usePersonalNotes = create<PersonalNotesState>()(
  persist(
    (set) => ({
      content: '',
      setContent: (content) => set({ content: content.slice(0, NOTES_MAX_LENGTH) }),
    }),
    {
      name: PERSONAL_NOTES_KEY,
      version: SAVED_VERSION,
      storage: savedStorage<Saved>(),
      partialize: (s) => ({ content: s.content }),
      migrate: (state) => state as Saved,
      // Anything but a text saved under the key reads as no notes.
      merge: (saved, current) => {
        const content = (saved as { content?: unknown } | undefined)?.content;
        return { ...current, content: typeof content === 'string' ? content.slice(0, NOTES_MAX_LENGTH) : '' };
      },
    },
  ),
);
