// The fleet's three boards: their module types, the "Flota" dock entry and its picker. They live in
// voice because they carry voice's controls (joining, whispers, volumes, speaking rings).
import { registerDockEntry, registerModule, registerPanel } from '../../core/layout/registry';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useChannelStore } from '../../community/channels/channelStore';
import { FleetPicker, useFleetPicker } from './FleetPicker';
import { anyBoardOpen, toggleBoard } from './open';
import { SquadronModule } from './SquadronBoard';
import { TacticalFleetModule } from './TacticalFleetBoard';
import { TacticalOpsModule } from './TacticalOpsBoard';

export function registerBoards(): void {
  registerModule({
    id: 'tactical-fleet',
    title: 'Tactical Fleet',
    surface: 'canvas',
    origin: 'core',
    component: TacticalFleetModule,
    defaultSize: { width: 1000, height: 640 },
    closeOnChannelSwitch: false,
  });
  registerModule({
    id: 'tactical-ops',
    title: 'VU-Durozodu Div',
    surface: 'canvas',
    origin: 'core',
    component: TacticalOpsModule,
    defaultSize: { width: 900, height: 540 },
    closeOnChannelSwitch: false,
  });
  registerModule({
    id: 'squadron',
    title: 'Escuadrón',
    surface: 'canvas',
    origin: 'core',
    component: SquadronModule,
    defaultSize: { width: 840, height: 520 },
    closeOnChannelSwitch: false,
  });
  registerDockEntry({
    id: 'fleet',
    label: 'Flota',
    icon: '🚀',
    origin: 'core',
    order: 30,
    build() {
      const channelId = useChannelStore.getState().selectedChannelId;
      const open = !!channelId && anyBoardOpen(useLayoutStore.getState().modules, channelId);
      return {
        tooltip: 'Flota\nClick: Tactical Fleet · Click derecho: otras vistas',
        enabled: !!channelId,
        active: open ? 'group' : 'inactive',
        onClick() {
          if (channelId) toggleBoard('tactical-fleet', channelId);
        },
        onAltClick(at) {
          useFleetPicker.setState({ at });
        },
      };
    },
  });
  registerPanel({ id: 'fleet-picker', slot: 'channel', order: 55, component: FleetPicker });
}
