import { useEffect, useRef } from 'react';
import { Canvas } from './Canvas';
import { Dock } from './Dock';
import { useLayoutStore } from './layoutStore';
import { modulesToCloseOnSwitch, panelsIn, useRegistries, type Scope } from './registry';

export function MainView({ hidden, scope }: { hidden: boolean; scope: Scope }) {
  const sidebarHidden = useLayoutStore((s) => s.sidebarHidden);
  const panels = useRegistries((s) => s.panels);
  const selected = scope.channelId;
  const previous = useRef(selected);

  useEffect(() => {
    if (previous.current === selected) return;
    previous.current = selected;
    const layout = useLayoutStore.getState();
    for (const id of modulesToCloseOnSwitch(layout.modules, selected)) layout.closeModule(id);
  }, [selected]);

  return (
    <div className="app" style={{ visibility: hidden ? 'hidden' : 'visible' }}>
      {!sidebarHidden && panelsIn(panels, 'rail').map((p) => <p.component key={p.id} />)}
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
            {panelsIn(panels, 'channel').map((p) => (
              <p.component key={p.id} />
            ))}
          </>
        ) : (
          <div className="empty-main">
            <span style={{ fontSize: 40 }}>🔊</span>
            <span>Selecciona un canal en la barra lateral</span>
            {panelsIn(panels, 'empty').map((p) => (
              <p.component key={p.id} />
            ))}
          </div>
        )}
      </main>
    </div>
  );
}
