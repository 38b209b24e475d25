import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import { useAvailabilityStore } from './availabilityStore';

const store = () => useAvailabilityStore.getState();
const day = (d: number) => store().byChannel.c1?.[d];
const B = (startMin: number, endMin: number) => ({ startMin, endMin });
const tick = () => new Promise((r) => setTimeout(r, 0));

let saves: { day: number; blocks: unknown; resolve(): void; reject(e: unknown): void }[];

beforeEach(() => {
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  store().reset();
  saves = [];
  vi.spyOn(api.availability, 'setDay').mockImplementation(
    (_c, d, blocks) => new Promise<void>((resolve, reject) => saves.push({ day: d, blocks, resolve, reject })),
  );
});
afterEach(() => vi.restoreAllMocks());

describe('the availability store', () => {
  it('hydrating gives all seven days and each user\'s blocks in order', () => {
    store().hydrate('c1', [
      { userId: 'ana', dayOfWeek: 0, startMin: 780, endMin: 810 },
      { userId: 'ana', dayOfWeek: 0, startMin: 600, endMin: 720 },
      { userId: 'bob', dayOfWeek: 6, startMin: 0, endMin: 30 },
    ]);
    expect(Object.keys(store().byChannel.c1)).toEqual(['0', '1', '2', '3', '4', '5', '6']);
    expect([day(0), day(1), day(6)]).toEqual([{ ana: [B(600, 720), B(780, 810)] }, {}, { bob: [B(0, 30)] }]);
  });

  it('who is available: from a block\'s start, up to but not at its end', () => {
    store().hydrate('c1', [
      { userId: 'ana', dayOfWeek: 0, startMin: 600, endMin: 720 },
      { userId: 'bob', dayOfWeek: 0, startMin: 690, endMin: 750 },
    ]);
    expect([599, 600, 700, 719, 720, 750].map((m) => store().whoIsAvailable('c1', 0, m))).toEqual([[], ['ana'], ['ana', 'bob'], ['ana', 'bob'], ['bob'], []]);
    expect(store().whoIsAvailable('other', 0, 600)).toEqual([]);
  });

  it('painting Monday 10:00–12:00 and 13:00–13:30 shows at once and sends two blocks; clearing sends an empty list and removes the user', async () => {
    store().hydrate('c1', []);
    store().saveDay('c1', 0, [B(780, 810), B(600, 720)]);
    expect(day(0)).toEqual({ me: [B(600, 720), B(780, 810)] });
    expect(saves.map((s) => [s.day, s.blocks])).toEqual([[0, [B(600, 720), B(780, 810)]]]);
    saves[0].resolve();
    await tick();
    store().saveDay('c1', 0, []);
    expect(day(0)).toEqual({});
    expect(saves[1].blocks).toEqual([]);
  });

  it('a failed save puts the day back as the service last confirmed it, and logs', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    store().hydrate('c1', [{ userId: 'me', dayOfWeek: 2, startMin: 600, endMin: 660 }]);
    store().saveDay('c1', 2, [B(600, 720)]);
    saves[0].resolve();
    await tick();
    store().saveDay('c1', 2, [B(0, 30)]);
    expect(day(2)).toEqual({ me: [B(0, 30)] });
    saves[1].reject(new Error('refused'));
    await tick();
    expect(day(2)).toEqual({ me: [B(600, 720)] });
    expect(log).toHaveBeenCalledWith('[calendar] Failed to save availability', expect.any(Error));
  });

  it('a failed first save of a day the user never had puts it back empty', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    store().hydrate('c1', [{ userId: 'ana', dayOfWeek: 1, startMin: 0, endMin: 30 }]);
    store().saveDay('c1', 1, [B(60, 90)]);
    saves[0].reject(new Error('down'));
    await tick();
    expect(day(1)).toEqual({ ana: [B(0, 30)] });
  });

  it('one day\'s saves go in order: a slow early save never lands after a later one, and the latest supersedes those waiting', async () => {
    store().hydrate('c1', []);
    store().saveDay('c1', 0, [B(0, 30)]);
    store().saveDay('c1', 0, [B(0, 60)]);
    store().saveDay('c1', 0, [B(0, 90)]);
    store().saveDay('c1', 3, [B(600, 630)]);
    expect(saves.map((s) => [s.day, s.blocks])).toEqual([[0, [B(0, 30)]], [3, [B(600, 630)]]]);
    saves[0].resolve();
    await tick();
    expect(saves.map((s) => [s.day, s.blocks])).toEqual([[0, [B(0, 30)]], [3, [B(600, 630)]], [0, [B(0, 90)]]]);
    expect(day(0)).toEqual({ me: [B(0, 90)] });
  });

  it('an early save failing while a later one waits leaves the later paint on screen until its own answer', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    store().hydrate('c1', [{ userId: 'me', dayOfWeek: 0, startMin: 0, endMin: 30 }]);
    store().saveDay('c1', 0, [B(0, 60)]);
    store().saveDay('c1', 0, [B(0, 90)]);
    saves[0].reject(new Error('slow and refused'));
    await tick();
    expect(day(0)).toEqual({ me: [B(0, 90)] });
    saves[1].reject(new Error('refused'));
    await tick();
    expect(day(0)).toEqual({ me: [B(0, 30)] });
    expect(log).toHaveBeenCalledTimes(2);
  });

  it('announcements: others\' days apply; the own announcement of an older save does not undo a newer paint', async () => {
    store().hydrate('c1', []);
    store().applyRemote('c1', 'ana', 4, [B(60, 90)]);
    store().applyRemote('c1', 'ana', 4, []);
    expect(day(4)).toEqual({});
    store().saveDay('c1', 0, [B(0, 30)]);
    saves[0].resolve();
    await tick();
    store().saveDay('c1', 0, [B(0, 60)]);
    saves[1].resolve();
    await tick();
    // The first save's announcement arrives after the second was answered.
    store().applyRemote('c1', 'me', 0, [B(0, 30)]);
    expect(day(0)).toEqual({ me: [B(0, 60)] });
    store().applyRemote('c1', 'me', 0, [B(0, 60)]);
    // A change from another of the user's devices shows.
    store().applyRemote('c1', 'me', 0, [B(120, 150)]);
    expect(day(0)).toEqual({ me: [B(120, 150)] });
  });

  it('a failed save after an announcement from another device puts back what that device set', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    store().hydrate('c1', []);
    store().applyRemote('c1', 'me', 5, [B(300, 330)]);
    store().saveDay('c1', 5, [B(300, 360)]);
    saves[0].reject(new Error('refused'));
    await tick();
    expect(day(5)).toEqual({ me: [B(300, 330)] });
  });

  it('a load arriving while a paint is being saved keeps the paint', async () => {
    store().hydrate('c1', []);
    store().saveDay('c1', 0, [B(0, 30)]);
    vi.spyOn(api.availability, 'list').mockResolvedValue({ blocks: [{ userId: 'ana', dayOfWeek: 0, startMin: 60, endMin: 90 }] });
    await store().load('c1');
    expect(day(0)).toEqual({ ana: [B(60, 90)], me: [B(0, 30)] });
  });

  it('a load drops unreadable blocks; nobody signed in saves nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(api.availability, 'list').mockResolvedValue({
      blocks: [
        { userId: 'ana', dayOfWeek: 0, startMin: 60, endMin: 90 },
        { userId: 'ana', dayOfWeek: 7, startMin: 60, endMin: 90 },
        { userId: 'ana', dayOfWeek: 1, startMin: 65, endMin: 90 },
        { userId: 'ana', dayOfWeek: 1, startMin: 90, endMin: 90 },
      ],
    });
    await store().load('c1');
    expect([day(0), day(1)]).toEqual([{ ana: [B(60, 90)] }, {}]);
    useAuthStore.setState({ user: null });
    store().saveDay('c1', 0, [B(0, 30)]);
    expect([saves, day(0)]).toEqual([[], { ana: [B(60, 90)] }]);
  });
});
