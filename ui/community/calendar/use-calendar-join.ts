// An open calendar's place in its channel: load the events, the availability and the members, join
// the channel's calendar notices, and after each reconnection (the service forgets who joined) join
// again and load again, since notices sent while away are lost. Closing leaves.
import { useEffect, useState } from 'react';
import { apiErrorText } from '../../core/api/client';
import { registerRealtimeListener } from '../../core/realtime/listeners';
import { useAvailabilityStore } from './availabilityStore';
import { useEventStore } from './eventStore';
import { useCalendarMembers } from './memberStore';

export interface LoadState {
  loading: boolean;
  loaded: boolean;
  error: string | null;
}

export const EVENTS_FAILED_TEXT = 'No se pudieron cargar los eventos';
export const AVAILABILITY_FAILED_TEXT = 'No se pudo cargar la disponibilidad';

const START: LoadState = { loading: true, loaded: false, error: null };

export function useCalendarJoin(channelId: string): { events: LoadState; availability: LoadState } {
  const [events, setEvents] = useState<LoadState>(START);
  const [availability, setAvailability] = useState<LoadState>(START);

  useEffect(() => {
    let open = true;
    // A reload keeps what is shown and says nothing when it fails; only a first load shows its failure.
    const track = (load: Promise<unknown>, set: typeof setEvents, fallback: string) => {
      set((s) => (s.loaded ? s : { ...s, loading: true }));
      load.then(
        () => open && set({ loading: false, loaded: true, error: null }),
        (e: unknown) => open && set((s) => (s.loaded ? s : { loading: false, loaded: false, error: apiErrorText(e, fallback) })),
      );
    };
    const loadAll = () => {
      const members = useCalendarMembers.getState().load(channelId);
      track(useEventStore.getState().load(channelId), setEvents, EVENTS_FAILED_TEXT);
      track(Promise.all([useAvailabilityStore.getState().load(channelId), members]), setAvailability, AVAILABILITY_FAILED_TEXT);
      // The events list works without the member list: the role stays "member".
      members.catch(() => {});
    };

    // Loaded once the service has taken the join: every event made after the load is then told.
    const joinThenLoad = () => void useEventStore.getState().join(channelId).then(() => open && loadAll());
    setEvents(START);
    setAvailability(START);
    joinThenLoad();
    const offConnect = registerRealtimeListener('connect', joinThenLoad);
    return () => {
      open = false;
      offConnect();
      useEventStore.getState().leave(channelId);
    };
  }, [channelId]);

  return { events, availability };
}
