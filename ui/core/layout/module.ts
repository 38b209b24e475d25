// A window on the canvas as the layout keeps and saves it.
export interface ModuleRecord {
  id: string;
  type: string;
  title: string;
  channelId?: string;
  roomId?: string;
  peerId?: string;
  peerName?: string;
  x: number;
  y: number;
  width: number;
  height: number;
  zIndex: number;
  pinned: boolean;
}

export type OpenModuleInput = Omit<ModuleRecord, 'x' | 'y' | 'width' | 'height' | 'zIndex' | 'pinned'> &
  Partial<Pick<ModuleRecord, 'x' | 'y' | 'width' | 'height' | 'pinned'>>;
