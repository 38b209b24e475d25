import { create } from 'zustand';

// 'main' is the main view; any other name is a full-screen page that a feature registered.
export type Page = 'main' | 'profile' | 'settings' | (string & {});

export const usePageStore = create<{ page: Page; setPage(p: Page): void }>()((set) => ({
  page: 'main',
  setPage: (page) => set({ page }),
}));
