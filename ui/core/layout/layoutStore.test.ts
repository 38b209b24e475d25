import { beforeEach, describe, expect, it, vi } from 'vitest';
import { keepTitleBarsInView, LAYOUT_KEY, MIN_ZOOM, migrateLayout, migrateLayoutOrReset } from './layoutStore';

async function freshStore(saved?: unknown) {
  localStorage.clear();
  if (saved !== undefined) localStorage.setItem(LAYOUT_KEY, JSON.stringify(saved));
  vi.resetModules();
  const reg = await import('./registry');
  reg.registerModule({
    id: 'voice-rooms', title: 'Salas de voz', surface: 'canvas', origin: 'core',
    component: () => null, defaultSize: { width: 340, height: 520 }, closeOnChannelSwitch: false,
  });
  return (await import('./layoutStore')).useLayoutStore;
}

const saved = () => JSON.parse(localStorage.getItem(LAYOUT_KEY)!);

beforeEach(() => localStorage.clear());

describe('layout migration', () => {
  it('turns a version-3 squadron module of channel c into the tactical fleet module', async () => {
    const store = await freshStore({
      version: 3,
      state: {
        sidebarHidden: true,
        modules: [
          { id: 'sq', type: 'squadron', title: 'Escuadrón', channelId: 'c', x: 0, y: 0, width: 840, height: 520, zIndex: 1, pinned: false },
          { id: 'ops', type: 'tactical-ops', title: 'VU', x: 0, y: 0, width: 900, height: 540, zIndex: 2, pinned: false },
          { id: 'comp', type: 'companions', title: 'C', x: 0, y: 0, width: 100, height: 100, zIndex: 3, pinned: false },
        ],
      },
    });
    const mods = store.getState().modules;
    expect(mods.map((m) => [m.id, m.type, m.title])).toEqual([
      ['tactical-fleet:c', 'tactical-fleet', 'Tactical Fleet'],
      ['tactical-fleet:ops', 'tactical-fleet', 'Tactical Fleet'],
    ]);
    expect(store.getState().sidebarHidden).toBe(true);
    expect(saved().version).toBe(5);
    expect(saved().state).not.toHaveProperty('viewportW');
  });

  it.each([
    [0, { sidebarCollapsed: true }, { sidebarHidden: true, tacticalOpsPositions: {} }],
    [0, { sidebarCollapsed: false }, { sidebarHidden: false }],
    [0, { sidebarMode: 'hidden', sidebarCollapsed: false }, { sidebarHidden: true }],
    [2, { sidebarMode: 'full', voiceRoomsAnchored: true, voiceRoomsVisible: true, tacticalOpsPositions: { a: 1 } }, { sidebarHidden: false, tacticalOpsPositions: { a: 1 } }],
    [1, { tacticalOpsPositions: { a: 1 } }, { tacticalOpsPositions: {} }],
  ])('version %i %j', (v, state, expected) => {
    const out = migrateLayout({ ...state }, v);
    expect(out).toMatchObject(expected);
    for (const gone of ['sidebarCollapsed', 'sidebarMode', 'voiceRoomsAnchored', 'voiceRoomsVisible']) expect(out).not.toHaveProperty(gone);
  });
});

describe('unusable saved windows', () => {
  const win = (id: string, type: string, channelId?: string) => ({ id, type, title: id, channelId, x: 0, y: 0, width: 300, height: 200, zIndex: 1, pinned: false });

  it.each([
    ['a version-3 list with gaps', 3, [null, 'x', 7, win('rooms', 'voice-rooms')], ['rooms']],
    ['a squadron and a tactical view of one channel', 3, [win('sq', 'squadron', 'c'), win('ops', 'tactical-ops', 'c')], ['tactical-fleet:c']],
    ['a current list with gaps and a repeated id', 5, [null, win('rooms', 'voice-rooms'), { id: 'rooms', type: 'voice-rooms' }, { type: 'notes' }], ['rooms']],
  ])('%s: the program starts with the usable ones', async (_label, version, modules, ids) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = await freshStore({ version, state: { modules, sidebarHidden: true } });
    expect(store.getState().modules.map((m) => m.id)).toEqual(ids);
    expect(store.getState().sidebarHidden).toBe(true);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('starts from the defaults when a saved layout cannot be migrated at all', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = {
      get modules(): unknown {
        throw new Error('unreadable');
      },
    };
    expect(migrateLayoutOrReset(broken, 3)).toEqual({});
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});

describe('layout operations', () => {
  it('opens windows side by side in the view, then cascades from the last one', async () => {
    const store = await freshStore();
    const open = (i: number) => store.getState().openModule({ id: `m${i}`, type: 'voice-rooms', title: 'x' });
    for (let i = 0; i < 5; i++) open(i);
    const mods = store.getState().modules;
    // The default view: pan 0, viewport 1200×800, zoom 1; three 340-wide windows fit in a row.
    expect(mods.slice(0, 3).map((m) => [m.x, m.y, m.width, m.height, m.zIndex])).toEqual([
      [8, 8, 340, 520, 1],
      [356, 8, 340, 520, 2],
      [704, 8, 340, 520, 3],
    ]);
    expect(mods.slice(3).map((m) => [m.x, m.y])).toEqual([[704 + 28, 8 + 28], [704 + 56, 8 + 56]]);
  });

  it('cascades from the window in front, not the last one in the list', async () => {
    const store = await freshStore();
    for (let i = 0; i < 4; i++) store.getState().openModule({ id: `m${i}`, type: 'voice-rooms', title: 'x' });
    store.getState().bringToFront('m0');
    store.getState().openModule({ id: 'm4', type: 'voice-rooms', title: 'x' });
    expect(store.getState().modules[4]).toMatchObject({ x: 8 + 28, y: 8 + 28 });
  });

  it.each([
    // An invite box at the canvas' top edge: windows open below its band.
    { name: 'top left box', pan: [0, 0], zoom: 1, box: { x: 32, y: 10, width: 260, height: 34 }, at: [8, 52] },
    // A box at the top of a view panned and zoomed: the band is in screen pixels.
    { name: 'panned and zoomed', pan: [-100, -50], zoom: 2, box: { x: 0, y: 0, width: 400, height: 100 }, at: [58, 83] },
    // A box standing in the view: the window takes the first place beside it.
    { name: 'box in the view', pan: [0, 0], zoom: 1, box: { x: 4, y: 100, width: 300, height: 300 }, at: [312, 8] },
    // A voice panel at the bottom left leaves the top row free.
    { name: 'bottom left panel', pan: [0, 0], zoom: 1, box: { x: 20, y: 520, width: 280, height: 200 }, at: [8, 8] },
  ])('a new window opens clear of what stands over the canvas: $name', async ({ pan, zoom, box, at }) => {
    const store = await freshStore();
    store.setState({ panX: pan[0], panY: pan[1], zoom });
    store.getState().setFixture('box', box);
    store.getState().openModule({ id: 'm', type: 'voice-rooms', title: 'x', width: 200, height: 200 });
    const m = store.getState().modules[0];
    expect([m.x, m.y]).toEqual(at);
    const world = { x: (box.x - pan[0]) / zoom, y: (box.y - pan[1]) / zoom, w: box.width / zoom, h: box.height / zoom };
    const apart = m.x >= world.x + world.w || m.x + m.width <= world.x || m.y >= world.y + world.h || m.y + m.height <= world.y;
    expect(apart).toBe(true);
  });

  it('"Volver al centro" and a smaller view keep title bars below a band at the top', async () => {
    const store = await freshStore();
    store.getState().setFixture('invite', { x: 32, y: 10, width: 230, height: 39 });
    for (let i = 0; i < 4; i++) store.getState().openModule({ id: `m${i}`, type: 'voice-rooms', title: 'x' });
    store.getState().setViewport(828, 600);
    store.getState().resetView();
    const s = store.getState();
    for (const m of s.modules) expect(m.y * s.zoom + s.panY).toBeGreaterThanOrEqual(49);
  });

  it('a band appearing at the top moves the windows under it down, and only those', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'top', type: 'voice-rooms', title: 'x', x: 8, y: 8 });
    store.getState().openModule({ id: 'low', type: 'voice-rooms', title: 'x', x: 400, y: 100, height: 200 });
    store.getState().setFixture('invite', { x: 32, y: 10, width: 230, height: 39 });
    const [top, low] = store.getState().modules;
    expect([top.x, top.y]).toEqual([8, 49 + 8]);
    expect([low.x, low.y]).toEqual([400, 100]);
  });

  it('a fixture taken away frees its place, and fixtures are never saved', async () => {
    const store = await freshStore();
    store.getState().setFixture('box', { x: 0, y: 0, width: 300, height: 40 });
    store.getState().setFixture('box', null);
    store.getState().openModule({ id: 'm', type: 'voice-rooms', title: 'x' });
    expect(store.getState().modules[0]).toMatchObject({ x: 8, y: 8 });
    store.getState().setFixture('other', { x: 0, y: 0, width: 10, height: 10 });
    expect(saved().state.fixtures).toBeUndefined();
  });

  it('opening an open module only brings it to the front', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'a', type: 'voice-rooms', title: 'A' });
    store.getState().openModule({ id: 'b', type: 'x', title: 'B' });
    store.getState().openModule({ id: 'a', type: 'voice-rooms', title: 'A' });
    const mods = store.getState().modules;
    expect(mods).toHaveLength(2);
    expect(mods.find((m) => m.id === 'a')!.zIndex).toBe(3);
    expect(mods.find((m) => m.id === 'b')).toMatchObject({ width: 480, height: 400 });
  });

  it('clamps an explicit position into the world', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'a', type: 'x', title: 'A', x: 5000, y: -40 });
    expect(store.getState().modules[0]).toMatchObject({ x: 1800 - 480, y: 0 });
  });

  it.each([
    [0.1, MIN_ZOOM],
    [5, 2],
    [1.3, 1.3],
  ])('setZoom(%s) stores %s and keeps the anchor put', async (z, expected) => {
    const store = await freshStore();
    store.getState().setPan(0, 0);
    store.getState().setZoom(z, 0, 0);
    expect(store.getState().zoom).toBeCloseTo(expected);
    expect(store.getState().panX).toBeCloseTo(0);
  });

  it('the wheel at a zoom limit changes nothing', async () => {
    const store = await freshStore();
    store.getState().setZoom(2, 300, 200);
    const before = { ...store.getState() };
    store.getState().setZoom(2 * 1.1, 300, 200);
    expect([store.getState().zoom, store.getState().panX, store.getState().panY]).toEqual([before.zoom, before.panX, before.panY]);
  });

  it.each([
    [10000, 10000, 80, 80],
    [-10000, -10000, 1200 - 1880, 800 - 1280],
    [-100, 40, -100, 40],
  ])('setPan(%s, %s) clamps to (%s, %s)', async (x, y, ex, ey) => {
    const store = await freshStore();
    store.getState().setPan(x, y);
    expect([store.getState().panX, store.getState().panY]).toEqual([ex, ey]);
  });

  it('resetView centres the world', async () => {
    const store = await freshStore();
    store.getState().setZoom(1.5, 0, 0);
    store.getState().resetView();
    expect(store.getState()).toMatchObject({ zoom: 1, panX: -300, panY: -200 });
  });

  it.each([
    ['no windows: the centred view', [], -200],
    ['a window at the top of the world: its title bar at the top edge', [0], 0],
    ['windows inside the centred view: unchanged', [300, 500], -200],
    ['a window low in the world: its title bar above the bottom edge', [1100], 800 - 32 - 1100],
    ['bars further apart than the view: the highest wins', [0, 1150], 0],
  ])('keeping title bars in view, %s', (_label, tops, y) => {
    expect(keepTitleBarsInView({ x: -300, y: -200 }, tops.map((t) => ({ y: t })), 800)).toEqual({ x: -300, y });
  });

  it('resetView never leaves a title bar above the view', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'top', type: 'voice-rooms', title: 'x', x: 100, y: 0 });
    store.getState().resetView();
    const s = store.getState();
    expect(s.panY + s.modules[0].y * s.zoom).toBeGreaterThanOrEqual(0);
  });

  it('setViewport ignores empty sizes and pulls windows into a smaller view, shrinking them to fit', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'a', type: 'x', title: 'A', x: 1300, y: 700 });
    store.getState().setViewport(0, 500);
    expect(store.getState().viewportW).toBe(1200);
    // The view at pan 0: 8 to 800 - 72 (the members bar) - 8 across, 8 to 600 - 120 - 8 down.
    store.getState().setViewport(800, 600);
    expect(store.getState().modules[0]).toMatchObject({ x: 720 - 480, y: 472 - 400, width: 480, height: 400 });
    store.getState().setViewport(600, 400);
    expect(store.getState().modules[0]).toMatchObject({ x: 520 - 480, y: 8, width: 480, height: 400 - 120 - 16 });
    // Without the members bar at its place the strip is the windows' again.
    store.getState().setConnectedBarVisible(false);
    store.getState().updateModule('a', { x: 700 });
    store.getState().setViewport(600, 400);
    expect(store.getState().modules[0]).toMatchObject({ x: 592 - 480 });
    expect(saved().state).not.toHaveProperty('viewportH');
  });

  it('"Volver al centro" brings a window outside the view back into it, clear of the bottom band', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'a', type: 'x', title: 'A', x: 1500, y: 1000 });
    store.getState().resetView();
    const s = store.getState();
    const m = s.modules[0];
    const screen = { left: s.panX + m.x, top: s.panY + m.y, right: s.panX + m.x + m.width, bottom: s.panY + m.y + m.height };
    expect(screen.left).toBeGreaterThanOrEqual(0);
    expect(screen.top).toBeGreaterThanOrEqual(0);
    expect(screen.right).toBeLessThanOrEqual(1200);
    expect(screen.bottom).toBeLessThanOrEqual(800 - 120);
  });

  it('focusModule zooms the module to 70 % of the view and centres it', async () => {
    const store = await freshStore();
    store.getState().openModule({ id: 'a', type: 'x', title: 'A', x: 600, y: 400, width: 420, height: 280 });
    store.getState().focusModule('a');
    const s = store.getState();
    expect(s.zoom).toBeCloseTo(2);
    // Centred on (810, 540) unless the clamp intervenes: -1020, -680.
    expect(s.panX).toBeCloseTo(600 - 810 * 2);
    expect(s.panY).toBeCloseTo(400 - 540 * 2);
  });

  it('restores a saved layout at version 5 without migrating', async () => {
    const store = await freshStore({ version: 5, state: { panX: -10, panY: 5, zoom: 1.2, modules: [], sidebarHidden: true } });
    expect(store.getState()).toMatchObject({ panX: -10, panY: 5, zoom: 1.2, sidebarHidden: true, viewportW: 1200 });
  });
});

describe('channel switch', () => {
  it('closes the old channel\'s chat, calendar, documents, board and notes and keeps the rest', async () => {
    const { modulesToCloseOnSwitch } = await import('./registry');
    const mod = (id: string, type: string, channelId?: string) =>
      ({ id, type, title: id, channelId, x: 0, y: 0, width: 1, height: 1, zIndex: 1, pinned: false });
    const modules = [
      mod('channel-chat:c1', 'channel-chat', 'c1'),
      mod('calendar:c1', 'calendar', 'c1'),
      mod('document-viewer:c1', 'document-viewer', 'c1'),
      mod('whiteboard-channel:c1', 'whiteboard-channel', 'c1'),
      mod('notes-channel:c1', 'notes-channel', 'c1'),
      mod('room-chat:r1', 'room-chat', 'c1'),
      mod('calendar:c2', 'calendar', 'c2'),
      mod('voice-rooms', 'voice-rooms'),
      mod('whiteboard', 'whiteboard'),
      mod('notes', 'notes'),
      mod('friends', 'friends'),
      mod('dm:u2', 'dm'),
      mod('tactical-fleet:c1', 'tactical-fleet', 'c1'),
    ];
    expect(modulesToCloseOnSwitch(modules, 'c2')).toEqual([
      'channel-chat:c1', 'calendar:c1', 'document-viewer:c1', 'whiteboard-channel:c1', 'notes-channel:c1', 'room-chat:r1',
    ]);
  });
});
