// The core's own pages and settings sections; features register theirs beside these.
import { ProfileScreen } from './auth/ProfileScreen';
import { registerPage } from './layout/registry';
import { AppearanceSection } from './settings/AppearanceSection';
import { CanvasSection } from './settings/CanvasSection';
import { ChatSection } from './settings/ChatSection';
import { registerSettingsSection, SETTINGS_ORDER } from './settings/sections';
import { SettingsScreen } from './settings/SettingsScreen';

export function registerCore(): void {
  registerPage({ id: 'profile', component: ProfileScreen });
  registerPage({ id: 'settings', component: SettingsScreen });
  registerSettingsSection({
    group: 'Apariencia', order: SETTINGS_ORDER.chat, key: 'chat', label: 'Chat', title: 'Chat',
    description: 'Apariencia y comportamiento del chat.', render: () => <ChatSection />,
  });
  registerSettingsSection({
    group: 'Apariencia', order: SETTINGS_ORDER.canvas, key: 'canvas', label: 'Canvas', title: 'Canvas',
    description: 'Comportamiento del lienzo de módulos.', render: () => <CanvasSection />,
  });
  registerSettingsSection({
    group: 'Apariencia', order: SETTINGS_ORDER.appearance, key: 'appearance', label: 'Apariencia', title: 'Apariencia',
    description: 'Efectos visuales del Dock y las barras flotantes.', render: () => <AppearanceSection />,
  });
}
