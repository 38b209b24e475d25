import { useEffect } from 'react';
import { useAuthStore } from '../core/stores/authStore';
import { usePageStore } from '../core/stores/pageStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { connectRealtime } from '../core/realtime/connect';
import { SignInScreen } from '../core/auth/SignInScreen';
import { WebBanner } from '../core/auth/WebBanner';
import { ConfirmDialog } from '../core/ui/confirm';
import { registerFeatures } from './features';
import { SignedIn } from './SignedIn';
import { startOverlayBridge } from '../voice/overlay/start-overlay-bridge';
import { initBridge } from '../bridge/init-bridge';
import { startUpdateFlow } from '../core/update/updateFlow';
import { showsUpdateScreen, useUpdateStore } from '../core/update/updateStore';
import { UpdateScreen } from '../core/update/UpdateScreen';

registerFeatures();

export function App() {
  const token = useAuthStore((s) => s.token);
  const moduleOpacity = useSettingsStore((s) => s.moduleOpacity);
  const updateStatus = useUpdateStore((s) => s.status);

  useEffect(() => {
    connectRealtime(token);
    if (!token) usePageStore.getState().setPage('main');
  }, [token]);
  useEffect(() => () => connectRealtime(null), []);
  useEffect(() => startOverlayBridge(), []);
  useEffect(() => initBridge(), []);
  useEffect(() => startUpdateFlow(), []);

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

  // An update in progress replaces the whole application.
  if (showsUpdateScreen(updateStatus)) return <UpdateScreen />;

  return (
    <>
      {token ? <SignedIn /> : <SignInScreen />}
      <WebBanner />
      <ConfirmDialog />
    </>
  );
}
