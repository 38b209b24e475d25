import { create } from 'zustand';

export type Page = 'main' | 'profile' | 'channel-settings' | 'settings' | 'store';

export const usePageStore = create<{ page: Page; setPage(p: Page): void }>()((set) => ({
  page: 'main',
  setPage: (page) => set({ page }),
}));
