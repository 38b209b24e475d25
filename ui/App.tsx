import { useEffect } from 'react';
import { useAuthStore } from './core/stores/authStore';
import { usePageStore } from './core/stores/pageStore';
import { useSettingsStore } from './core/stores/settingsStore';
import { useChannelStore } from './community/channelStore';
import { connectRealtime } from './core/realtime/connect';
import { SignInScreen } from './core/auth/SignInScreen';
import { ProfileScreen } from './core/auth/ProfileScreen';
import { WebBanner } from './core/auth/WebBanner';
import { MainView } from './core/layout/MainView';
import { SettingsScreen } from './core/settings/SettingsScreen';
import { ChannelSettings } from './community/ChannelSettings';
import { registerCoreModules } from './core/layout/coreModules';

registerCoreModules();

function SignedIn() {
  const page = usePageStore((s) => s.page);
  const selected = useChannelStore((s) => s.selectedChannelId);
  useEffect(() => {
    void useChannelStore.getState().fetchChannels();
  }, []);
  const full = page === 'profile' || page === 'settings' || (page === 'channel-settings' && !!selected);
  return (
    <>
      {/* Stays mounted under full-screen pages so voice and connections carry on. */}
      <MainView hidden={full} />
      {page === 'profile' && <ProfileScreen />}
      {page === 'settings' && <SettingsScreen />}
      {page === 'channel-settings' && selected && <ChannelSettings />}
    </>
  );
}

export function App() {
  const token = useAuthStore((s) => s.token);
  const moduleOpacity = useSettingsStore((s) => s.moduleOpacity);

  useEffect(() => {
    connectRealtime(token);
    if (!token) {
      usePageStore.getState().setPage('main');
      useChannelStore.setState({ channels: [], selectedChannelId: null, rooms: [], channelsStatus: {} });
    }
  }, [token]);
  useEffect(() => () => connectRealtime(null), []);

  useEffect(() => {
    document.documentElement.style.setProperty('--zefra-module-bg', `rgba(24, 24, 27, ${moduleOpacity / 100})`);
  }, [moduleOpacity]);

  useEffect(() => {
    // The browser's own menu only where text is edited.
    const onMenu = (e: MouseEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable)) return;
      e.preventDefault();
    };
    document.addEventListener('contextmenu', onMenu);
    return () => document.removeEventListener('contextmenu', onMenu);
  }, []);

  return (
    <>
      {token ? <SignedIn key={token} /> : <SignInScreen />}
      <WebBanner />
    </>
  );
}
