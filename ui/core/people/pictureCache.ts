import { create } from 'zustand';

// User name → picture URL, filled from occupants and room occupancy; empty URLs never overwrite.
export const usePictureCache = create<{ pictures: Record<string, string>; addPictures(entries: { username: string; avatarUrl?: string | null }[]): void }>()(
  (set) => ({
    pictures: {},
    addPictures(entries) {
      set((s) => {
        let next: Record<string, string> | null = null;
        for (const { username, avatarUrl } of entries) {
          if (!avatarUrl || s.pictures[username] === avatarUrl) continue;
          next ??= { ...s.pictures };
          next[username] = avatarUrl;
        }
        return next ? { pictures: next } : s;
      });
    },
  }),
);
