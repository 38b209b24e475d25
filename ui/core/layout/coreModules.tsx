import { registerDockEntry, registerModule } from './registry';
import { useLayoutStore } from './layoutStore';
import { RoomList } from '../../community/RoomList';
import { useChannelStore } from '../../community/channelStore';

let done = false;

/** Registers the module types and dock entries whose content exists in this build. */
export function registerCoreModules(): void {
  if (done) return;
  done = true;
  registerModule({
    id: 'voice-rooms',
    title: 'Salas de voz',
    surface: 'canvas',
    origin: 'core',
    component: RoomList,
    defaultSize: { width: 340, height: 520 },
    closeOnChannelSwitch: false,
  });
  registerDockEntry({
    id: 'voice-rooms',
    label: 'Salas de voz',
    icon: '🔊',
    origin: 'core',
    order: 20,
    build() {
      const channel = useChannelStore.getState().selectedChannelId;
      const open = useLayoutStore.getState().modules.some((m) => m.id === 'voice-rooms');
      return {
        tooltip: 'Salas de voz',
        enabled: !!channel,
        active: open && channel ? 'group' : 'inactive',
        onClick() {
          const layout = useLayoutStore.getState();
          if (layout.modules.some((m) => m.id === 'voice-rooms')) layout.closeModule('voice-rooms');
          else layout.openModule({ id: 'voice-rooms', type: 'voice-rooms', title: 'Salas de voz' });
        },
      };
    },
  });
}
