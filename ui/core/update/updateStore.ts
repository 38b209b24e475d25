import { create } from 'zustand';

// Where this run's update stands. Not saved: every start of the main window checks afresh.
export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'done' | 'error';

export interface UpdateProgress {
  /** Bytes of the package received so far. */
  received: number;
  /** The package's size, when the download told it. */
  total: number | null;
}

export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  error: string | null;
  progress: UpdateProgress;
  checking(): void;
  available(version: string): void;
  downloading(): void;
  done(): void;
  failed(error: string): void;
  idle(): void;
  addProgress(chunkLength: number, contentLength: number | null): void;
}

const NO_PROGRESS: UpdateProgress = { received: 0, total: null };

export const useUpdateStore = create<UpdateState>()((set) => ({
  status: 'idle',
  version: null,
  error: null,
  progress: NO_PROGRESS,
  checking: () => set({ status: 'checking', error: null }),
  available: (version) => set({ status: 'available', version, progress: NO_PROGRESS }),
  downloading: () => set({ status: 'downloading' }),
  done: () => set({ status: 'done' }),
  failed: (error) => set({ status: 'error', error }),
  idle: () => set({ status: 'idle' }),
  addProgress: (chunkLength, contentLength) =>
    set((s) => ({ progress: { received: s.progress.received + chunkLength, total: contentLength ?? s.progress.total } })),
}));

/** The statuses during which the update screen replaces the whole application. */
export function showsUpdateScreen(status: UpdateStatus): boolean {
  return status === 'available' || status === 'downloading' || status === 'done';
}
