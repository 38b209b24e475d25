import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { modulesToCloseOnSwitch, panelsIn, useRegistries } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { mount } from '../../core/testing/mount';
import { useChannelStore } from '../channels/channelStore';
import { useEventStore } from './eventStore';
import { registerCalendar } from './register';
import { event } from './testing';

const dock = () => useRegistries.getState().dock.calendar;

beforeAll(() => registerCalendar());
beforeEach(() => {
  useLayoutStore.setState({ modules: [] });
  useChannelStore.setState({ selectedChannelId: 'c1' });
});

describe('the calendar feature', () => {
  it('one "Calendario" window type, 560 × 620, that closes on a channel switch', () => {
    const type = useRegistries.getState().modules.calendar;
    expect([type.title, type.defaultSize, type.closeOnChannelSwitch]).toEqual(['Calendario', { width: 560, height: 620 }, true]);
    expect(modulesToCloseOnSwitch([{ id: 'calendar:c1', type: 'calendar', channelId: 'c1' }] as never, 'c2')).toEqual(['calendar:c1']);
  });

  it('the dock entry: order 70, toggles the selected channel\'s calendar, active while it is open, off without a channel', () => {
    expect([dock().label, dock().order]).toEqual(['Calendario', 70]);
    expect(dock().build()).toMatchObject({ tooltip: 'Calendario de eventos', enabled: true, active: 'inactive' });
    dock().build().onClick();
    expect(useLayoutStore.getState().modules.map((m) => [m.id, m.type, m.title, m.channelId, m.width, m.height])).toEqual([['calendar:c1', 'calendar', 'Calendario', 'c1', 560, 620]]);
    expect(dock().build().active).toBe('group');
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(dock().build().active).toBe('inactive');
    useChannelStore.setState({ selectedChannelId: 'c1' });
    dock().build().onClick();
    expect(useLayoutStore.getState().modules).toEqual([]);
    useChannelStore.setState({ selectedChannelId: null });
    expect(dock().build()).toMatchObject({ enabled: false, active: 'inactive' });
  });

  it('another user signing in starts from empty calendars', () => {
    useAuthStore.setState({ user: { id: 'me', username: 'Yo', avatarUrl: null } });
    const Session = panelsIn(useRegistries.getState().panels, 'session').find((p) => p.id === 'calendar-session')!.component;
    mount(<Session />);
    useEventStore.getState().hydrateChannel('c1', [event('a', '2026-05-13T20:00:00.000Z')], []);
    act(() => useAuthStore.setState({ user: { id: 'other', username: 'Otro', avatarUrl: null } }));
    expect(useEventStore.getState().eventsByChannel).toEqual({});
  });
});
