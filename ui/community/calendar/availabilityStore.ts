// Who is usually available when, per channel, day (Monday 0) and user. The own days are painted
// here at once and saved one at a time per day; a failed save puts the day back as the service
// last confirmed it.
import { create } from 'zustand';
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import { readAll, readAvailabilityRow, type AvailabilityRow, type Block } from './records';
import { createLatestQueue } from './saveQueue';

export type DayMap = Record<string, Block[]>;
export type WeekMap = Record<number, DayMap>;

interface AvailabilityState {
  byChannel: Record<string, WeekMap>;
  hydrate(channelId: string, rows: AvailabilityRow[]): void;
  setUserDay(channelId: string, userId: string, day: number, blocks: Block[]): void;
  whoIsAvailable(channelId: string, day: number, minute: number): string[];
  reset(): void;

  /** Loads the channel's blocks; rejects with the service's error. */
  load(channelId: string): Promise<void>;
  /** Shows the own day at once and sends it after any save of that day still on its way. */
  saveDay(channelId: string, day: number, blocks: Block[]): void;
  /** A day as the service announced it. */
  applyRemote(channelId: string, userId: string, day: number, blocks: Block[]): void;
}

export const SAVE_FAILED_LOG = 'Failed to save availability';

const me = () => useAuthStore.getState().user?.id ?? null;
const token = () => useAuthStore.getState().token;
const dayKey = (channelId: string, day: number) => `${channelId}\n${day}`;
const emptyWeek = (): WeekMap => ({ 0: {}, 1: {}, 2: {}, 3: {}, 4: {}, 5: {}, 6: {} });
const byStart = (a: Block, b: Block) => a.startMin - b.startMin;
const sameBlocks = (a: Block[], b: Block[]) => a.length === b.length && a.every((x, i) => x.startMin === b[i].startMin && x.endMin === b[i].endMin);

interface Save {
  channelId: string;
  day: number;
  blocks: Block[];
}

/** The own days as the service last confirmed them, by channel and day. */
let confirmed = new Map<string, Block[]>();
/** Own days sent whose announcement has not come back yet, oldest first. */
let unannounced = new Map<string, Block[][]>();
const loadSeq: Record<string, number> = {};

const forget = (key: string, blocks: Block[]) => {
  const list = unannounced.get(key);
  if (!list) return;
  const i = list.indexOf(blocks);
  if (i >= 0) list.splice(i, 1);
  if (!list.length) unannounced.delete(key);
};

export const useAvailabilityStore = create<AvailabilityState>()((set, get) => {
  const queue = createLatestQueue<Save>(
    (_key, s) => api.availability.setDay(s.channelId, s.day, s.blocks, token()),
    ({ key, value, error, waiting }) => {
      if (error === undefined) {
        confirmed.set(key, value.blocks);
        return;
      }
      console.error(`[calendar] ${SAVE_FAILED_LOG}`, error);
      forget(key, value.blocks);
      const user = me();
      // A newer paint of the day is about to go; its answer decides what the day shows.
      if (waiting || !user) return;
      get().setUserDay(value.channelId, user, value.day, confirmed.get(key) ?? []);
    },
  );

  return {
    byChannel: {},

    hydrate(channelId, rows) {
      const week = emptyWeek();
      for (const r of rows) (week[r.dayOfWeek][r.userId] ??= []).push({ startMin: r.startMin, endMin: r.endMin });
      for (const day of Object.values(week)) for (const list of Object.values(day)) list.sort(byStart);
      const user = me();
      if (user) {
        for (let d = 0; d < 7; d++) {
          const key = dayKey(channelId, d);
          confirmed.set(key, week[d][user] ?? []);
          // A paint still being saved stays on screen over the older load.
          const held = get().byChannel[channelId]?.[d]?.[user];
          if (queue.busy(key)) {
            if (held?.length) week[d][user] = held;
            else delete week[d][user];
          }
        }
      }
      set((s) => ({ byChannel: { ...s.byChannel, [channelId]: week } }));
    },
    setUserDay(channelId, userId, day, blocks) {
      set((s) => {
        const week = { ...(s.byChannel[channelId] ?? emptyWeek()) };
        const users = { ...week[day] };
        if (blocks.length) users[userId] = [...blocks].sort(byStart);
        else delete users[userId];
        week[day] = users;
        return { byChannel: { ...s.byChannel, [channelId]: week } };
      });
    },
    whoIsAvailable(channelId, day, minute) {
      const users = get().byChannel[channelId]?.[day] ?? {};
      return Object.keys(users).filter((id) => users[id].some((b) => b.startMin <= minute && minute < b.endMin));
    },
    reset() {
      queue.clear();
      confirmed = new Map();
      unannounced = new Map();
      for (const k of Object.keys(loadSeq)) loadSeq[k]++;
      set({ byChannel: {} });
    },

    async load(channelId) {
      const seq = (loadSeq[channelId] = (loadSeq[channelId] ?? 0) + 1);
      const answer = await api.availability.list(channelId, token());
      if (seq !== loadSeq[channelId]) return;
      get().hydrate(channelId, readAll(answer?.blocks, readAvailabilityRow, 'availability blocks'));
    },
    saveDay(channelId, day, blocks) {
      const user = me();
      if (!user) return;
      const key = dayKey(channelId, day);
      if (!confirmed.has(key)) confirmed.set(key, get().byChannel[channelId]?.[day]?.[user] ?? []);
      const sent = [...blocks].sort(byStart);
      get().setUserDay(channelId, user, day, sent);
      // The paint waiting to go is replaced by this one and will never be announced.
      const superseded = queue.waitingValue(key);
      if (superseded) forget(key, superseded.blocks);
      const list = unannounced.get(key);
      if (list) list.push(sent);
      else unannounced.set(key, [sent]);
      queue.push(key, { channelId, day, blocks: sent });
    },
    applyRemote(channelId, userId, day, blocks) {
      if (userId !== me()) return get().setUserDay(channelId, userId, day, blocks);
      const key = dayKey(channelId, day);
      const sorted = [...blocks].sort(byStart);
      const list = unannounced.get(key);
      const i = list ? list.findIndex((b) => sameBlocks(b, sorted)) : -1;
      if (list && i >= 0) {
        list.splice(0, i + 1);
        if (list.length) return; // the announcement of an older save: a newer one was sent after it
        unannounced.delete(key);
      }
      confirmed.set(key, sorted);
      if (!queue.busy(key)) get().setUserDay(channelId, userId, day, sorted);
    },
  };
});
