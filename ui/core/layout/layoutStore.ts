import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeSaved, savedStorage } from '../persist';
import type { ModuleRecord, OpenModuleInput } from './module';
import { moduleDefaultSize } from './registry';
import { canvasInsets, clampRect, placeWindow, screenToWorld, usableArea, type Rect } from './placement';

export type { ModuleRecord, OpenModuleInput };

export const LAYOUT_KEY = 'zefra-canvas';
export const LAYOUT_VERSION = 5;
export const MIN_ZOOM = 1 / 1.5;
export const MAX_ZOOM = 2;
const WORLD = 1.5;
const MARGIN = 80;

type Pos = { x: number; y: number } | null;

export interface LayoutData {
  modules: ModuleRecord[];
  panX: number;
  panY: number;
  zoom: number;
  viewportW: number;
  viewportH: number;
  squadronPositions: Record<string, unknown>;
  tacticalOpsPositions: Record<string, unknown>;
  tacticalOpsEditMode: boolean;
  sidebarHidden: boolean;
  connectedBarVisible: boolean;
  connectedBarPos: Pos;
  voiceStatusBarPos: Pos;
  /** What stands fixed over the canvas, in canvas pixels, by who put it there; never saved. */
  fixtures: Record<string, Rect>;
}

export interface LayoutState extends LayoutData {
  openModule(m: OpenModuleInput): void;
  closeModule(id: string): void;
  updateModule(id: string, changes: Partial<ModuleRecord>): void;
  bringToFront(id: string): void;
  setPan(x: number, y: number): void;
  setZoom(z: number, anchorX: number, anchorY: number): void;
  resetView(): void;
  setViewport(w: number, h: number): void;
  focusModule(id: string): void;
  setSquadronPosition(rootId: string, slotId: string, pos: unknown): void;
  setTacticalOpsPosition(rootId: string, slotId: string, pos: unknown): void;
  setTacticalOpsEditMode(on: boolean): void;
  setSidebarHidden(hidden: boolean): void;
  toggleSidebar(): void;
  setConnectedBarVisible(v: boolean): void;
  setConnectedBarPos(p: Pos): void;
  setVoiceStatusBarPos(p: Pos): void;
  setFixture(id: string, rect: Rect | null): void;
}

export const layoutDefaults: LayoutData = {
  modules: [],
  // The world's top left corner at the view's: no strip of the view that windows cannot use.
  panX: 0,
  panY: 0,
  zoom: 1,
  viewportW: 1200,
  viewportH: 800,
  squadronPositions: {},
  tacticalOpsPositions: {},
  tacticalOpsEditMode: false,
  sidebarHidden: false,
  connectedBarVisible: true,
  connectedBarPos: null,
  voiceStatusBarPos: null,
  fixtures: {},
};

const SAVED: (keyof LayoutData)[] = [
  'modules', 'panX', 'panY', 'zoom', 'squadronPositions', 'tacticalOpsPositions',
  'sidebarHidden', 'connectedBarVisible', 'connectedBarPos', 'voiceStatusBarPos',
];

export function migrateLayout(t: Record<string, unknown>, v: number): Record<string, unknown> {
  if (Array.isArray(t.modules)) t.modules = usableModules(t.modules);
  if (v < 1) {
    if (typeof t.sidebarMode !== 'string') t.sidebarMode = t.sidebarCollapsed === true ? 'hidden' : 'full';
    delete t.sidebarCollapsed;
  }
  if (v < 2) t.tacticalOpsPositions = {};
  if (v < 3) {
    t.sidebarHidden = t.sidebarMode === 'hidden';
    delete t.sidebarMode;
    delete t.voiceRoomsAnchored;
    delete t.voiceRoomsVisible;
  }
  if (v < 4 && Array.isArray(t.modules)) {
    t.modules = (t.modules as ModuleRecord[]).map((m) =>
      m.type === 'tactical-ops' || m.type === 'squadron'
        ? { ...m, type: 'tactical-fleet', id: `tactical-fleet:${m.channelId ?? m.id}`, title: 'Tactical Fleet' }
        : m,
    );
  }
  if (v < 5 && Array.isArray(t.modules)) t.modules = (t.modules as ModuleRecord[]).filter((m) => m.type !== 'companions');
  // The squadron and the tactical view of one channel became the same window: the first one stays.
  if (Array.isArray(t.modules)) t.modules = usableModules(t.modules);
  return t;
}

/** A saved layout that cannot be migrated at all starts from the defaults, as unreadable data does. */
export function migrateLayoutOrReset(t: Record<string, unknown>, v: number): Record<string, unknown> {
  try {
    return migrateLayout(t, v);
  } catch (err) {
    console.warn('[layout] saved layout could not be migrated; starting from the defaults', err);
    return {};
  }
}

const isModule = (m: unknown): m is ModuleRecord =>
  !!m && typeof m === 'object' && typeof (m as ModuleRecord).id === 'string' && typeof (m as ModuleRecord).type === 'string';

/** Saved windows the canvas can show: records with an id and a type, each id once (the first wins). */
export function usableModules(list: unknown[]): ModuleRecord[] {
  const seen = new Set<string>();
  const out: ModuleRecord[] = [];
  for (const m of list) {
    if (!isModule(m)) {
      console.warn('[layout] unusable saved window dropped', m);
      continue;
    }
    if (seen.has(m.id)) {
      console.warn(`[layout] second saved window "${m.id}" dropped`);
      continue;
    }
    seen.add(m.id);
    out.push(m);
  }
  return out;
}

const clampAxis = (pan: number, v: number, z: number) => {
  const low = v - (v * WORLD + MARGIN) * z;
  const high = MARGIN * z;
  if (high <= low) return (low + high) / 2;
  return Math.min(high, Math.max(low, pan));
};

export function clampPan(x: number, y: number, s: Pick<LayoutData, 'viewportW' | 'viewportH' | 'zoom'>): { panX: number; panY: number } {
  return { panX: clampAxis(x, s.viewportW, s.zoom), panY: clampAxis(y, s.viewportH, s.zoom) };
}

export function worldSize(s: Pick<LayoutData, 'viewportW' | 'viewportH'>) {
  return { w: s.viewportW * WORLD, h: s.viewportH * WORLD };
}

/** Keeps a module's position inside the world (its size is left alone). */
export function clampIntoWorld(m: Pick<ModuleRecord, 'x' | 'y' | 'width' | 'height'>, s: Pick<LayoutData, 'viewportW' | 'viewportH'>) {
  const { w, h } = worldSize(s);
  return { x: Math.max(0, Math.min(m.x, w - m.width)), y: Math.max(0, Math.min(m.y, h - m.height)) };
}

/** Height of a window's title bar, the part that must stay reachable to drag the window. */
export const TITLE_BAR_HEIGHT = 32;

/**
 * A view at zoom 1 moved down (or up) just enough that every window's title bar is inside it: the
 * highest bar at the top edge at the lowest, the lowest bar still above the bottom edge where both fit.
 */
export function keepTitleBarsInView(pan: { x: number; y: number }, modules: Pick<ModuleRecord, 'y'>[], viewportH: number): { x: number; y: number } {
  if (modules.length === 0) return pan;
  const highest = Math.min(...modules.map((m) => m.y));
  const lowest = Math.max(...modules.map((m) => m.y));
  let y = pan.y;
  if (y + lowest + TITLE_BAR_HEIGHT > viewportH) y = viewportH - TITLE_BAR_HEIGHT - lowest;
  if (y + highest < 0) y = 0 - highest; // never -0
  return { x: pan.x, y };
}

const topZ = (modules: ModuleRecord[]) => modules.reduce((z, m) => Math.max(z, m.zIndex), 0);

/** Every window moved, and shrunk where needed, into the part of the view that windows may use. */
export function clampModulesIntoView(
  modules: ModuleRecord[],
  view: Pick<LayoutData, 'panX' | 'panY' | 'zoom' | 'viewportW' | 'viewportH' | 'connectedBarVisible' | 'connectedBarPos'> & Partial<Pick<LayoutData, 'fixtures'>>,
): ModuleRecord[] {
  const area = usableArea(view, canvasInsets(view));
  return modules.map((m) => {
    const r = clampRect(m, area);
    return r.x === m.x && r.y === m.y && r.width === m.width && r.height === m.height ? m : { ...m, ...r };
  });
}

/** The saved part of the layout over the defaults; session-only fields never come from storage. */
export function restoreLayout(saved: Partial<LayoutData> | undefined, current: LayoutState): LayoutState {
  const data = mergeSaved(saved, current);
  data.viewportW = layoutDefaults.viewportW;
  data.viewportH = layoutDefaults.viewportH;
  data.tacticalOpsEditMode = false;
  data.fixtures = current.fixtures;
  data.modules = Array.isArray(data.modules) ? usableModules(data.modules) : [];
  return data;
}

function savedPart(s: LayoutData): Partial<LayoutData> {
  const out: Record<string, unknown> = {};
  for (const k of SAVED) out[k] = s[k];
  return out as Partial<LayoutData>;
}

export function createLayoutStore() {
  return create<LayoutState>()(
    persist<LayoutState, [], [], Partial<LayoutData>>(
      (set, get) => ({
        ...layoutDefaults,
        openModule(input) {
          const s = get();
          const existing = s.modules.find((m) => m.id === input.id);
          if (existing) {
            get().bringToFront(input.id);
            return;
          }
          const def = moduleDefaultSize(input.type);
          const size = { width: input.width ?? def.width, height: input.height ?? def.height };
          let rect;
          if (input.x !== undefined && input.y !== undefined) {
            rect = { ...size, ...clampIntoWorld({ x: input.x, y: input.y, ...size }, s) };
          } else {
            const last = s.modules.reduce<ModuleRecord | undefined>((top, m) => (!top || m.zIndex > top.zIndex ? m : top), undefined);
            const fixtures = Object.values(s.fixtures).map((r) => screenToWorld(r, s));
            rect = placeWindow(usableArea(s, canvasInsets(s)), [...s.modules, ...fixtures], size, last);
          }
          const m: ModuleRecord = { pinned: false, ...input, ...rect, zIndex: topZ(s.modules) + 1 };
          set({ modules: [...s.modules, m] });
        },
        closeModule(id) {
          set((s) => ({ modules: s.modules.filter((m) => m.id !== id) }));
        },
        updateModule(id, changes) {
          set((s) => ({ modules: s.modules.map((m) => (m.id === id ? { ...m, ...changes } : m)) }));
        },
        bringToFront(id) {
          const s = get();
          const m = s.modules.find((x) => x.id === id);
          if (!m) return;
          const top = topZ(s.modules);
          if (m.zIndex === top) return;
          get().updateModule(id, { zIndex: top + 1 });
        },
        setPan(x, y) {
          set((s) => clampPan(x, y, s));
        },
        setZoom(z, ax, ay) {
          const s = get();
          const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
          const x = ax - ((ax - s.panX) * zoom) / s.zoom;
          const y = ay - ((ay - s.panY) * zoom) / s.zoom;
          set({ zoom, ...clampPan(x, y, { ...s, zoom }) });
        },
        resetView() {
          const s = get();
          const centred = { x: (s.viewportW * (1 - WORLD)) / 2, y: (s.viewportH * (1 - WORLD)) / 2 };
          const pan = keepTitleBarsInView(centred, s.modules, s.viewportH);
          const view = { ...s, zoom: 1, ...clampPan(pan.x, pan.y, { ...s, zoom: 1 }) };
          set({ zoom: 1, panX: view.panX, panY: view.panY, modules: clampModulesIntoView(s.modules, view) });
        },
        setViewport(w, h) {
          if (!(w > 0 && h > 0)) return;
          const s = get();
          const sized = { ...s, viewportW: w, viewportH: h };
          const view = { ...sized, ...clampPan(s.panX, s.panY, sized) };
          set({ viewportW: w, viewportH: h, panX: view.panX, panY: view.panY, modules: clampModulesIntoView(s.modules, view) });
        },
        focusModule(id) {
          const s = get();
          const m = s.modules.find((x) => x.id === id);
          if (!m) return;
          const zoom = Math.min((s.viewportW * 0.7) / m.width, (s.viewportH * 0.7) / m.height, MAX_ZOOM);
          const x = s.viewportW / 2 - (m.x + m.width / 2) * zoom;
          const y = s.viewportH / 2 - (m.y + m.height / 2) * zoom;
          set({ zoom, ...clampPan(x, y, { ...s, zoom }) });
        },
        setSquadronPosition(rootId, slotId, pos) {
          set((s) => ({ squadronPositions: { ...s.squadronPositions, [rootId]: { ...(s.squadronPositions[rootId] as object), [slotId]: pos } } }));
        },
        setTacticalOpsPosition(rootId, slotId, pos) {
          set((s) => ({ tacticalOpsPositions: { ...s.tacticalOpsPositions, [rootId]: { ...(s.tacticalOpsPositions[rootId] as object), [slotId]: pos } } }));
        },
        setTacticalOpsEditMode: (on) => set({ tacticalOpsEditMode: on }),
        setSidebarHidden: (hidden) => set({ sidebarHidden: hidden }),
        toggleSidebar: () => set((s) => ({ sidebarHidden: !s.sidebarHidden })),
        setConnectedBarVisible: (v) => set({ connectedBarVisible: v }),
        setConnectedBarPos: (p) => set({ connectedBarPos: p }),
        setVoiceStatusBarPos: (p) => set({ voiceStatusBarPos: p }),
        setFixture(id, rect) {
          set((s) => {
            const old = s.fixtures[id];
            if (rect && old && old.x === rect.x && old.y === rect.y && old.width === rect.width && old.height === rect.height) return s;
            if (!rect && !old) return s;
            const fixtures = { ...s.fixtures };
            if (rect) fixtures[id] = rect;
            else delete fixtures[id];
            // A band new at the top moves the windows under it down: their title bars stay reachable.
            if (canvasInsets({ ...s, fixtures }).top > canvasInsets(s).top) return { fixtures, modules: clampModulesIntoView(s.modules, { ...s, fixtures }) };
            return { fixtures };
          });
        },
      }),
      {
        name: LAYOUT_KEY,
        version: LAYOUT_VERSION,
        storage: savedStorage<Partial<LayoutData>>(),
        partialize: savedPart,
        migrate: (state, version) => migrateLayoutOrReset(state as Record<string, unknown>, version) as Partial<LayoutData>,
        merge: (saved, current) => restoreLayout(saved as Partial<LayoutData> | undefined, current),
      },
    ),
  );
}

export const useLayoutStore = createLayoutStore();
export const layoutStore = useLayoutStore;
