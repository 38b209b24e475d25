// Where the status menu was asked for (the own picture in the rail); presence draws the menu.
import { create } from 'zustand';

export interface MenuAnchor {
  x: number;
  y: number;
}

export const useStatusMenuRequest = create<{ anchor: MenuAnchor | null; open(anchor: MenuAnchor): void; close(): void }>()((set) => ({
  anchor: null,
  open: (anchor) => set({ anchor }),
  close: () => set({ anchor: null }),
}));
