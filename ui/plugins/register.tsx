// The plugins feature: the store page, the developer settings, the notifications, and the module
// types and dock entries of the installed and developer plugins.
import { registerPage, registerPanel } from '../core/layout/registry';
import { registerSettingsSection, SETTINGS_ORDER } from '../core/settings/sections';
import { useChannelStore } from '../community/channels/channelStore';
import type { Channel } from '../core/api/types';
import { DEV_SECTION_DESCRIPTION, DeveloperSection } from './DeveloperSection';
import { PluginNotifications } from './PluginNotifications';
import { syncPluginRegistrations } from './registrations';
import { setRegistrationSync } from './resync';
import { StorePage } from './StorePage';
import { canManagePlugins } from './storeText';

export const STORE_PAGE = 'store';

/** The developer tools are for those who may install plugins somewhere: owners and admins. */
export const showsDeveloperSection = (channels: readonly Channel[]) => channels.some((c) => canManagePlugins(c.my_role));

function followDeveloperSection(): void {
  let remove: (() => void) | null = null;
  const update = (channels: readonly Channel[]) => {
    const show = showsDeveloperSection(channels);
    if (show && !remove) {
      remove = registerSettingsSection({
        key: 'developer',
        group: 'Desarrollador',
        order: SETTINGS_ORDER.developer,
        label: 'Plugins',
        crumb: 'Desarrollador',
        title: 'Desarrollador',
        description: DEV_SECTION_DESCRIPTION,
        render: () => <DeveloperSection />,
      });
    } else if (!show && remove) {
      remove();
      remove = null;
    }
  };
  update(useChannelStore.getState().channels);
  useChannelStore.subscribe((s, prev) => {
    if (s.channels !== prev.channels) update(s.channels);
  });
}

export function registerPlugins(): void {
  setRegistrationSync(syncPluginRegistrations);
  syncPluginRegistrations();
  registerPage({ id: STORE_PAGE, component: StorePage });
  registerPanel({ id: 'plugin-notifications', slot: 'channel', order: 60, component: PluginNotifications });
  followDeveloperSection();
}
