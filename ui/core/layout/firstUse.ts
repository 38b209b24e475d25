// What a new user has already been shown or has used once, kept across restarts: guidance that
// stands out at first (the dock, the room list) steps back once it has done its job.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { savedStorage } from '../persist';

export const FIRST_USE_KEY = 'zefra-first-use';

interface FirstUseState {
  done: Record<string, boolean>;
  markDone(what: string): void;
}

export const useFirstUseStore = create<FirstUseState>()(
  persist(
    (set, get) => ({
      done: {},
      markDone(what) {
        if (!get().done[what]) set({ done: { ...get().done, [what]: true } });
      },
    }),
    {
      name: FIRST_USE_KEY,
      version: 0,
      storage: savedStorage<Pick<FirstUseState, 'done'>>(),
      partialize: (s) => ({ done: s.done }),
      merge: (saved, current) => {
        const done = (saved as { done?: unknown } | undefined)?.done;
        return { ...current, done: done && typeof done === 'object' ? (done as Record<string, boolean>) : {} };
      },
    },
  ),
);
