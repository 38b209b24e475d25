import { useEffect } from 'react';
import { usePageStore } from '../stores/pageStore';
import { groupSections, useSettingsNav, useSettingsSections } from './sections';

export function SettingsScreen() {
  const registered = useSettingsSections((s) => s.sections);
  const groups = groupSections(registered);
  const first = groups[0]?.sections[0];
  const key = useSettingsNav((s) => s.key);
  const setKey = useSettingsNav((s) => s.select);
  const section = (key && registered[key]) || first;
  useEffect(() => {
    // Escape leaves the settings unless a field or a dialog of the section takes it.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable)) return;
      usePageStore.getState().setPage('main');
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div className="page settings-page" data-page="settings">
      <div className="page-head">
        <button onClick={() => usePageStore.getState().setPage('main')}>Volver</button>
        <span className="muted">
          Ajustes · <b>{section?.crumb ?? section?.label}</b>
        </span>
      </div>
      <div className="settings">
        <nav>
          {groups.map((g) => (
            <div key={g.group}>
              <div className="group">{g.group}</div>
              {g.sections.map((s) => (
                <button key={s.key} className={s.key === section?.key ? 'sel' : ''} onClick={() => setKey(s.key)}>
                  {s.label}
                </button>
              ))}
            </div>
          ))}
        </nav>
        <div className="settings-body">
          {section && (
            <div className="page-body">
              <div>
                <h2 style={{ margin: 0 }}>{section.title}</h2>
                <p className="muted">{section.description}</p>
              </div>
              {section.render()}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
