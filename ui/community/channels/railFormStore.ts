// Which of the rail's two forms is open (create a channel or join with a code), and where it stands.
// Shared so that the empty main view opens the very same forms as the rail's icons.
import { create } from 'zustand';

export type RailFormKind = 'create' | 'join';

export const useRailForm = create<{
  form: { kind: RailFormKind; top: number } | null;
  toggle(kind: RailFormKind, top: number): void;
  close(): void;
}>()((set, get) => ({
  form: null,
  toggle: (kind, top) => set({ form: get().form?.kind === kind ? null : { kind, top } }),
  close: () => set({ form: null }),
}));
