import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../core/stores/authStore';
import { ADD_ERROR_TEXT, REMOVE_ERROR_TEXT, shipsOf, UPDATE_ERROR_TEXT, useFleetStore } from './fleetStore';
import { refusal, ship, stubFetch } from './testing';

const store = () => useFleetStore.getState();
const ids = (channel = 'c1') => shipsOf(store(), channel).map((s) => s.id);

beforeEach(() => {
  store().reset();
  useAuthStore.setState({ token: 'tok' });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('loading a fleet', () => {
  it('stores the ships of the channel, marking it loading while the answer is out', async () => {
    let release!: () => void;
    const calls = stubFetch(() => new Promise((r) => (release = () => r([ship('a'), ship('b')]))));
    useFleetStore.setState({ errorByChannel: { c1: 'antes' } });
    const done = store().fetchFleet('c1');
    expect(store().loadingByChannel.c1).toBe(true);
    expect(store().errorByChannel.c1).toBeNull();
    release();
    await done;
    expect(calls).toEqual([{ method: 'GET', path: '/api/fleet/c1', body: undefined }]);
    expect(ids()).toEqual(['a', 'b']);
    expect(store().loadingByChannel.c1).toBe(false);
  });

  it.each([
    ['the service refuses', () => refusal('sin permiso', 403), 'sin permiso'],
    ['the network fails', () => Promise.reject(new TypeError('Failed to fetch')), 'Error'],
    ['the answer is not a list', () => ({ ships: [] }), 'Error'],
  ])('when %s the list stays and the error reads "%s"', async (_label, reply, text) => {
    useFleetStore.setState({ shipsByChannel: { c1: [ship('old')] } });
    stubFetch(reply);
    await store().fetchFleet('c1');
    expect(ids()).toEqual(['old']);
    expect(store().errorByChannel.c1).toBe(text);
    expect(store().loadingByChannel.c1).toBe(false);
  });

  it('drops records it cannot place and keeps the rest', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubFetch(() => [ship('a'), { id: 'x', channel_id: 'c1' }, null, ship('b', { pos_x: 'far' as never }), ship('c')]);
    await store().fetchFleet('c1');
    expect(ids()).toEqual(['a', 'c']);
  });

  it('an answer overtaken by a later load is ignored', async () => {
    const pending: ((v: unknown) => void)[] = [];
    stubFetch(() => new Promise((r) => pending.push(r)));
    const first = store().fetchFleet('c1');
    const second = store().fetchFleet('c1');
    pending[1]([ship('new')]);
    await second;
    pending[0]([ship('stale')]);
    await first;
    expect(ids()).toEqual(['new']);
    expect(store().loadingByChannel.c1).toBe(false);
  });

  it('asks nothing without a session', async () => {
    useAuthStore.setState({ token: null });
    const calls = stubFetch(() => []);
    await store().fetchFleet('c1');
    expect(await store().addShip('c1', { shipId: 'polaris', viewMode: 'top', posX: 60, posY: 60 })).toBeUndefined();
    expect(calls).toEqual([]);
  });
});

describe('changing a fleet', () => {
  it('adds, moves and removes ships with the bodies the service expects', async () => {
    const calls = stubFetch(({ method, body }) => {
      if (method === 'POST') return ship('n', { ship_id: (body as { shipId: string }).shipId, pos_x: 70, pos_y: 80 });
      if (method === 'PATCH') return ship('n', { pos_x: 300, pos_y: 200 });
      return undefined;
    });
    useFleetStore.setState({ errorByChannel: { c1: 'antes' } });
    const added = await store().addShip('c1', { shipId: 'kraken', viewMode: 'top', posX: 70, posY: 80 });
    expect(added).toMatchObject({ id: 'n', ship_id: 'kraken' });
    expect(store().errorByChannel.c1).toBeNull();
    await store().updateShip('c1', 'n', { posX: 300, posY: 200 });
    expect(shipsOf(store(), 'c1')[0]).toMatchObject({ pos_x: 300, pos_y: 200 });
    await store().removeShip('c1', 'n');
    expect(ids()).toEqual([]);
    expect(calls).toEqual([
      { method: 'POST', path: '/api/fleet/c1', body: { shipId: 'kraken', viewMode: 'top', posX: 70, posY: 80 } },
      { method: 'PATCH', path: '/api/fleet/c1/n', body: { posX: 300, posY: 200 } },
      { method: 'DELETE', path: '/api/fleet/c1/n', body: undefined },
    ]);
  });

  it.each([
    ['addShip', () => store().addShip('c1', { shipId: 'polaris', viewMode: 'top', posX: 60, posY: 60 }), ADD_ERROR_TEXT],
    ['updateShip', () => store().updateShip('c1', 'a', { viewMode: 'side' }), UPDATE_ERROR_TEXT],
    ['removeShip', () => store().removeShip('c1', 'a'), REMOVE_ERROR_TEXT],
  ])('%s: a refusal shows its message, any other failure "%s", each logged; the list stays', async (name, run, fallback) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    useFleetStore.setState({ shipsByChannel: { c1: [ship('a')] } });

    stubFetch(() => refusal('nave bloqueada', 409));
    expect(await run()).toBeUndefined();
    expect(store().errorByChannel.c1).toBe('nave bloqueada');

    stubFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await run();
    expect(store().errorByChannel.c1).toBe(fallback);

    expect(log.mock.calls.map((c) => c[0])).toEqual([`[fleet] ${name} failed:`, `[fleet] ${name} failed:`]);
    expect(shipsOf(store(), 'c1')).toEqual([ship('a')]);
  });

  it('an answer that is not a ship record is a failure, not a ship', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    stubFetch(() => ({ ok: true }));
    expect(await store().addShip('c1', { shipId: 'polaris', viewMode: 'top', posX: 60, posY: 60 })).toBeUndefined();
    expect(ids()).toEqual([]);
    expect(store().errorByChannel.c1).toBe(ADD_ERROR_TEXT);
  });
});

describe('applying changes', () => {
  it('adds a ship once, replaces or appends on update, removes by id, per channel', () => {
    store().applyShipAdded('c1', ship('a'));
    store().applyShipAdded('c1', ship('a', { pos_x: 999 }));
    store().applyShipAdded('c2', ship('a', { channel_id: 'c2' }));
    expect(shipsOf(store(), 'c1')).toEqual([ship('a')]);
    store().applyShipUpdated('c1', ship('a', { pos_x: 5 }));
    store().applyShipUpdated('c1', ship('b'));
    expect(shipsOf(store(), 'c1').map((s) => [s.id, s.pos_x])).toEqual([['a', 5], ['b', 100]]);
    store().applyShipRemoved('c1', 'a');
    expect(ids('c1')).toEqual(['b']);
    expect(ids('c2')).toEqual(['a']);
  });

  it('a channel id that names a property of every object finds no ships', () => {
    expect(shipsOf(store(), 'constructor')).toEqual([]);
    store().applyShipRemoved('constructor', 'x');
    expect(shipsOf(store(), 'constructor')).toEqual([]);
  });
});
