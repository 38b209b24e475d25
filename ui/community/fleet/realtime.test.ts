import { act } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { shipsOf, useFleetStore } from './fleetStore';
import { registerFleetListeners } from './realtime';
import { ship } from './testing';

const sock = fakeSocket();
let off: () => void;
const ids = (channel: string) => shipsOf(useFleetStore.getState(), channel).map((s) => `${s.id}@${s.pos_x}`);

beforeAll(() => {
  off = registerFleetListeners();
  attachRealtimeListeners(sock.socket);
});
afterAll(() => off());
beforeEach(() => {
  useFleetStore.getState().reset();
  useFleetStore.setState({ shipsByChannel: { c1: [ship('a'), ship('b')], c2: [ship('z', { channel_id: 'c2' })] } });
});

describe('fleet events', () => {
  it('"fleet:ship-added" adds to the list of the ship\'s own channel, once', () => {
    act(() => sock.fire('fleet:ship-added', { ship: ship('n', { channel_id: 'c2' }) }));
    act(() => sock.fire('fleet:ship-added', { ship: ship('n', { channel_id: 'c2', pos_x: 1 }) }));
    expect(ids('c2')).toEqual(['z@100', 'n@100']);
    expect(ids('c1')).toEqual(['a@100', 'b@100']);
  });

  it('"fleet:ship-updated" replaces a known ship and adds one not in the list', () => {
    act(() => sock.fire('fleet:ship-updated', { ship: ship('b', { pos_x: 7 }) }));
    act(() => sock.fire('fleet:ship-updated', { ship: ship('new', { pos_x: 9 }) }));
    expect(ids('c1')).toEqual(['a@100', 'b@7', 'new@9']);
  });

  it('"fleet:ship-removed" takes the ship from whichever channel holds it; an unknown id changes nothing', () => {
    act(() => sock.fire('fleet:ship-removed', { id: 'z' }));
    expect(ids('c2')).toEqual([]);
    const before = useFleetStore.getState().shipsByChannel;
    act(() => sock.fire('fleet:ship-removed', { id: 'nobody' }));
    expect(useFleetStore.getState().shipsByChannel).toBe(before);
    expect(ids('c1')).toEqual(['a@100', 'b@100']);
  });

  it.each([
    ['fleet:ship-added', undefined],
    ['fleet:ship-added', { ship: { id: 'q' } }],
    ['fleet:ship-updated', { ship: { ...ship('a'), channel_id: 42 } }],
    ['fleet:ship-updated', { ship: { ...ship('a'), room_id: {} } }],
    ['fleet:ship-removed', { id: 7 }],
    ['fleet:ship-removed', null],
  ])('%s with an unusable payload %j changes nothing', (event, payload) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const before = useFleetStore.getState().shipsByChannel;
    act(() => sock.fire(event, payload));
    expect(useFleetStore.getState().shipsByChannel).toBe(before);
  });
});
