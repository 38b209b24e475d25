import { useLayoutStore } from '../../core/layout/layoutStore';

export const CALENDAR_TYPE = 'calendar';
export const CALENDAR_TITLE = 'Calendario';
export const calendarId = (channelId: string) => `calendar:${channelId}`;

export const isCalendarOpen = (channelId: string) => useLayoutStore.getState().modules.some((m) => m.id === calendarId(channelId));

export function toggleCalendar(channelId: string): void {
  const layout = useLayoutStore.getState();
  if (isCalendarOpen(channelId)) layout.closeModule(calendarId(channelId));
  else layout.openModule({ id: calendarId(channelId), type: CALENDAR_TYPE, title: CALENDAR_TITLE, channelId });
}
