// The channels feature: the rail, the channel settings page, the channel list for the session and
// the rooms' occupancy from the service.
import { useEffect } from 'react';
import { registerPage, registerPanel } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { ChannelRail, NoChannelActions, RailFormHost } from './ChannelRail';
import { ChannelInvite } from './ChannelInvite';
import { ChannelSettings } from './ChannelSettings';
import { useChannelStore } from './channelStore';
import { registerChannelListeners } from './realtime';

/** Loads the channels when a session starts and forgets them once it has ended. */
function ChannelSession(): null {
  useEffect(() => {
    void useChannelStore.getState().fetchChannels();
    return () => {
      if (!useAuthStore.getState().token) useChannelStore.setState({ channels: [], selectedChannelId: null, rooms: [], members: null, channelsStatus: {} });
    };
  }, []);
  return null;
}

export function registerChannels(): void {
  registerChannelListeners();
  registerPanel({ id: 'channel-session', slot: 'session', order: 10, component: ChannelSession });
  registerPanel({ id: 'channel-rail', slot: 'rail', order: 10, component: ChannelRail });
  registerPanel({ id: 'channel-rail-form', slot: 'session', order: 10, component: RailFormHost });
  // Before the room list's first opening, so that the list opens clear of it.
  registerPanel({ id: 'channel-invite', slot: 'channel', order: 5, component: ChannelInvite });
  registerPanel({ id: 'no-channel-actions', slot: 'empty', order: 10, component: NoChannelActions });
  registerPage({ id: 'channel-settings', component: ChannelSettings, shown: (scope) => !!scope.channelId });
}
