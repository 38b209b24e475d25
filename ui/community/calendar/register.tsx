// The calendar feature: one window per channel, its dock entry, and the listeners.
import { useEffect } from 'react';
import { registerDockEntry, registerModule, registerPanel } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../channels/channelStore';
import { useAvailabilityStore } from './availabilityStore';
import { CalendarModule } from './Calendar';
import { useEventStore } from './eventStore';
import { useCalendarMembers } from './memberStore';
import { CALENDAR_TITLE, CALENDAR_TYPE, isCalendarOpen, toggleCalendar } from './open';
import { registerCalendarListeners } from './realtime';

/** Another user's session must not see this one's calendars. */
function CalendarSession(): null {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(
    () => () => {
      useEventStore.getState().reset();
      useAvailabilityStore.getState().reset();
      useCalendarMembers.getState().reset();
    },
    [userId],
  );
  return null;
}

export function registerCalendar(): void {
  registerCalendarListeners();
  registerModule({
    id: CALENDAR_TYPE,
    title: CALENDAR_TITLE,
    surface: 'canvas',
    origin: 'core',
    component: CalendarModule,
    defaultSize: { width: 560, height: 620 },
    closeOnChannelSwitch: true,
  });
  registerDockEntry({
    id: CALENDAR_TYPE,
    label: CALENDAR_TITLE,
    icon: '📅',
    origin: 'core',
    order: 70,
    build() {
      const channelId = useChannelStore.getState().selectedChannelId;
      return {
        tooltip: 'Calendario de eventos',
        enabled: !!channelId,
        active: channelId && isCalendarOpen(channelId) ? 'group' : 'inactive',
        onClick() {
          if (channelId) toggleCalendar(channelId);
        },
      };
    },
  });
  registerPanel({ id: 'calendar-session', slot: 'session', order: 40, component: CalendarSession });
}
