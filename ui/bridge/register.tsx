// What the companion bridge adds to the core: the "Tablet / LAN" settings section. The protocol
// side starts with the application root (`initBridge`).
import { registerSettingsSection, SETTINGS_ORDER } from '../core/settings/sections';
import { TabletLanPage } from './TabletLanPage';

export function registerBridge(): void {
  registerSettingsSection({
    group: 'Dispositivos', order: SETTINGS_ORDER.devices, key: 'devices', label: 'Tablet / LAN', title: 'Tablet / LAN',
    description: 'Activá el bridge LAN para conectar la app de tablet (Zefra API Tablet) por WiFi. El Stream Deck local sigue funcionando igual con o sin esto.', render: () => <TabletLanPage />,
  });
}
