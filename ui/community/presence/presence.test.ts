import { beforeEach, describe, expect, it } from 'vitest';
import { AwayDetector, StatusSender } from './away';
import { createPresenceStore, PRESENCE_KEY } from './presenceStore';
import { presenceHandlers } from './realtime';
import { usePresenceStore } from './presenceStore';
import { effectiveStatus } from './status';
import { menuPosition, minutesDown, minutesUp } from './StatusMenu';

beforeEach(() => localStorage.clear());

describe('own status', () => {
  it.each([
    ['online', false, 'online'],
    ['online', true, 'afk'],
    ['dnd', true, 'dnd'],
    ['invisible', true, 'invisible'],
    ['afk', false, 'afk'],
  ] as const)('%s with away %s is %s', (manual, away, shown) => expect(effectiveStatus(manual, away)).toBe(shown));

  it('choosing a status clears away at once; only the chosen status is saved, at version 0', () => {
    const store = createPresenceStore();
    store.getState().setAutoAfk(true);
    store.getState().setManualStatus('online');
    expect(store.getState().autoAfk).toBe(false);
    store.getState().setManualStatus('dnd');
    expect(JSON.parse(localStorage.getItem(PRESENCE_KEY)!)).toEqual({ state: { manualStatus: 'dnd' }, version: 0 });
    expect(createPresenceStore().getState().manualStatus).toBe('dnd');
  });

  it.each(['offline', 'busy', 42])('a saved status %j that cannot be chosen reads as online', (bad) => {
    localStorage.setItem(PRESENCE_KEY, JSON.stringify({ state: { manualStatus: bad }, version: 0 }));
    expect(createPresenceStore().getState().manualStatus).toBe('online');
  });
});

describe('away by inactivity', () => {
  it('is away after the set minutes without activity; movement counts at most once per 5 s; off means never', () => {
    const d = new AwayDetector(0);
    expect(d.away(59_999, true, 1)).toBe(false);
    expect(d.away(60_000, true, 1)).toBe(true);
    expect(d.away(600_000, false, 1)).toBe(false);
    d.movement(10_000);
    d.movement(14_000); // within 5 s of the last counted movement: not counted
    expect(d.away(70_000, true, 1)).toBe(true);
    d.movement(15_000);
    expect(d.away(70_000, true, 1)).toBe(false);
    d.activity(100_000);
    expect(d.away(159_999, true, 1)).toBe(false);
  });
});

describe('sending the own status', () => {
  it('sends changes only while connected, and again after a reconnection even if unchanged', () => {
    let status = 'online';
    let connected = false;
    const sent: string[] = [];
    const s = new StatusSender({ effective: () => status, connected: () => connected, send: (x) => sent.push(x) });
    s.update();
    connected = true;
    s.tick();
    s.update();
    status = 'dnd';
    s.update();
    connected = false;
    s.tick();
    connected = true;
    s.tick();
    expect(sent).toEqual(['online', 'dnd', 'dnd']);
  });
});

describe('statuses of others', () => {
  beforeEach(() => usePresenceStore.setState({ statuses: {} }));
  const h = presenceHandlers();

  it('takes them from the channel status (plain names carry none), changes and bulk lists; an empty bulk list changes nothing', () => {
    h['channels:status']({ r1: { members: ['old-style', { username: 'ana', status: 'dnd' }, { username: 'bob' }] } });
    h['user:status-changed']({ username: 'carl', status: 'afk' });
    h['presence:update']({ username: 'ana', status: 'online' });
    h['presence:bulk']([{ username: 'dee', status: 'offline' }, { username: 'eve', status: 'nonsense' }]);
    h['presence:bulk']([]);
    expect(usePresenceStore.getState().statuses).toEqual({ ana: 'online', carl: 'afk', dee: 'offline' });
  });
});

describe('status menu', () => {
  it.each([
    [{ x: 20, y: 700 }, 1280, { left: 20, top: 405 }],
    [{ x: 1200, y: 100 }, 1280, { left: 1042, top: 8 }],
  ])('at %j in a window %d wide stands at %j', (anchor, width, pos) => expect(menuPosition(anchor, width)).toEqual(pos));

  it.each([
    [5, 10, 4],
    [6, 11, 1],
    [1, 2, 0],
    [3, 4, 2],
  ])('minutes %d: + gives %d, − gives %d', (m, up, down) => {
    expect(minutesUp(m)).toBe(up);
    expect(minutesDown(m)).toBe(down);
  });
});
