// Page code for scripts/calendar-bench.mjs (never part of the application build): mounts the real
// month view and availability grid with generated data and times their renders in the browser.
import { useMemo } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { Member } from '../../core/api/types';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { AvailabilityGrid } from './AvailabilityGrid';
import { useAvailabilityStore } from './availabilityStore';
import { byStart, useEventStore, type EventMap } from './eventStore';
import { MonthView } from './MonthView';
import { registerCalendarListeners } from './realtime';
import type { AvailabilityRow, CalendarEvent } from './records';
import type { LoadState } from './use-calendar-join';

const NOW = new Date(2026, 4, 13, 21, 0).getTime();
const LOADED: LoadState = { loading: false, loaded: true, error: null };
const NO_EVENTS: EventMap = {};
const noop = () => {};

// The same data on every run: a small fixed-seed generator.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function events(count: number): CalendarEvent[] {
  const r = random(7);
  const colours = ['amber', 'emerald', 'sky', 'rose', 'violet', 'zinc'];
  // Spread over the 42 days the May 2026 grid shows (27 April to 7 June).
  return Array.from({ length: count }, (_, i) => ({
    id: `e${i}`,
    channel_id: 'c1',
    creator_id: i % 5 === 0 ? 'me' : `u${i % 50}`,
    title: `Operación ${i}`,
    description: null,
    starts_at: new Date(2026, 3, 27 + Math.floor(r() * 42), Math.floor(r() * 24), r() < 0.5 ? 0 : 30).toISOString(),
    duration_min: [30, 60, 90, 120][Math.floor(r() * 4)],
    room_id: null,
    color: colours[i % colours.length],
  }));
}

function people(count: number): { members: Member[]; rows: AvailabilityRow[] } {
  const r = random(11);
  const members: Member[] = Array.from({ length: count }, (_, i) => ({ id: i === 0 ? 'me' : `u${i}`, username: `Piloto ${i}`, avatarUrl: null, role: 'member' }));
  const rows: AvailabilityRow[] = [];
  for (const m of members) {
    for (let day = 0; day < 7; day++) {
      if (r() < 0.35) continue;
      const start = Math.floor(r() * 36) * 30;
      rows.push({ userId: m.id, dayOfWeek: day, startMin: start, endMin: start + (2 + Math.floor(r() * 8)) * 30 });
      if (r() < 0.4 && start + 600 < 1440) rows.push({ userId: m.id, dayOfWeek: day, startMin: start + 420, endMin: start + 540 });
    }
  }
  return { members, rows };
}

/** Reads the events as the calendar window does. */
function Month() {
  const map = useEventStore((s) => s.eventsByChannel.c1 ?? NO_EVENTS);
  const list = useMemo(() => Object.values(map).sort(byStart), [map]);
  return <MonthView events={list} now={NOW} userId="me" mayChange={() => true} onEdit={noop} onCreate={noop} />;
}

/** The grid under the window's header, which shows the event count: a new event renders both. */
function Grid({ members }: { members: Member[] }) {
  const count = useEventStore((s) => Object.keys(s.eventsByChannel.c1 ?? NO_EVENTS).length);
  return (
    <div data-count={count}>
      <AvailabilityGrid channelId="c1" userId="me" members={members} state={LOADED} now={NOW} onCreateAt={() => void count} reloadMembers={noop} />
    </div>
  );
}

interface Timing {
  first: number;
  created: number;
}

// Render, commit and the layout they cause; each run on a fresh root and fresh stores.
function time(view: () => JSX.Element, prepare: () => void, runs: number): Timing[] {
  const sock = fakeSocket();
  setSocket(sock.socket);
  const off = registerCalendarListeners();
  const out: Timing[] = [];
  for (let i = 0; i < runs; i++) {
    prepare();
    const host = document.createElement('div');
    host.className = 'bench-window';
    document.body.appendChild(host);
    const root = createRoot(host);
    let t = performance.now();
    flushSync(() => root.render(view()));
    void document.body.offsetHeight;
    const first = performance.now() - t;
    const e = { ...events(1)[0], id: `new${i}`, starts_at: new Date(2026, 4, 15, 20, 0).toISOString() };
    t = performance.now();
    flushSync(() => sock.fire('event:created', { event: e, rsvps: [] }));
    void document.body.offsetHeight;
    const created = performance.now() - t;
    out.push({ first, created });
    root.unmount();
    host.remove();
  }
  off();
  setSocket(null);
  return out;
}

declare global {
  interface Window {
    calendarBench: { month(runs: number, count: number): Timing[]; grid(runs: number, count: number): Timing[] };
  }
}

useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Piloto 0', avatarUrl: null } });

window.calendarBench = {
  month(runs, count) {
    const list = events(count);
    return time(() => <Month />, () => useEventStore.getState().hydrateChannel('c1', list, []), runs);
  },
  grid(runs, count) {
    const { members, rows } = people(count);
    return time(
      () => <Grid members={members} />,
      () => {
        useEventStore.getState().hydrateChannel('c1', [], []);
        useAvailabilityStore.getState().hydrate('c1', rows);
      },
      runs,
    );
  },
};
