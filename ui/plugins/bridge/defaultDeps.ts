// The bridge's reach in the running program: the session, the channel list, the service.
import { api } from '../../core/api/catalogue';
import { useAuthStore } from '../../core/stores/authStore';
import { useChannelStore } from '../../community/channels/channelStore';
import { isDevPlugin } from '../devPluginStore';
import { usePluginNotifications } from '../notificationStore';
import { buildContext, readTheme } from './context';
import type { BridgeDeps } from './methods';

export function defaultBridgeDeps(): BridgeDeps {
  return {
    token: () => useAuthStore.getState().token,
    isDevPlugin,
    context(channelId) {
      const channel = useChannelStore.getState().channels.find((c) => c.id === channelId);
      return buildContext({ channelId, user: useAuthStore.getState().user, role: channel?.my_role, theme: readTheme() });
    },
    toast: (message, source) => {
      usePluginNotifications.getState().push(message, source);
    },
    channelMembers: (channelId, token) => api.channels.members(channelId, token),
    service: {
      dataGet: (c, p, k, t) => api.plugins.dataGet(c, p, k, t),
      dataPut: (c, p, k, v, t) => api.plugins.dataPut(c, p, k, v, t),
      dataDelete: (c, p, k, t) => api.plugins.dataDelete(c, p, k, t),
      members: (c, p, t) => api.plugins.members(c, p, t),
    },
    // Looked up at each call: the page's own fetch, under the page's content security policy.
    fetch: (input, init) => fetch(input, init),
    now: () => Date.now(),
    warn: (...args) => console.warn(...args),
    error: (...args) => console.error(...args),
  };
}
