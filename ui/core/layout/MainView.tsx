import { useEffect, useRef } from 'react';
import { ChannelRail } from '../../community/ChannelRail';
import { useChannelStore } from '../../community/channelStore';
import { Canvas } from './Canvas';
import { Dock } from './Dock';
import { useLayoutStore } from './layoutStore';
import { modulesToCloseOnSwitch } from './registry';
import { VoicePanel } from '../../voice/VoicePanel';
import { useVoiceSession } from '../../voice/voice-session';

export function MainView({ hidden }: { hidden: boolean }) {
  const sidebarHidden = useLayoutStore((s) => s.sidebarHidden);
  const selected = useChannelStore((s) => s.selectedChannelId);
  const previous = useRef(selected);
  // Voice lives while a channel is selected.
  useVoiceSession(!!selected);

  useEffect(() => {
    if (previous.current === selected) return;
    previous.current = selected;
    const layout = useLayoutStore.getState();
    for (const id of modulesToCloseOnSwitch(layout.modules, selected)) layout.closeModule(id);
  }, [selected]);

  return (
    <div className="app" style={{ visibility: hidden ? 'hidden' : 'visible' }}>
      {!sidebarHidden && <ChannelRail />}
      <button
        className="sidebar-tab"
        style={{ left: sidebarHidden ? 0 : 72 }}
        title={sidebarHidden ? 'Mostrar barra lateral' : 'Ocultar barra lateral'}
        onClick={() => useLayoutStore.getState().toggleSidebar()}
      >
        {sidebarHidden ? '›' : '‹'}
      </button>
      <main className="main">
        {selected ? (
          <>
            <Canvas />
            <Dock />
            <VoicePanel />
          </>
        ) : (
          <div className="empty-main">
            <span style={{ fontSize: 40 }}>🔊</span>
            <span>Selecciona un canal en la barra lateral</span>
          </div>
        )}
      </main>
    </div>
  );
}
