import { useState } from 'react';
import { usePageStore } from '../stores/pageStore';
import { groupSections, useSettingsSections } from './sections';

export function SettingsScreen() {
  const registered = useSettingsSections((s) => s.sections);
  const groups = groupSections(registered);
  const first = groups[0]?.sections[0];
  const [key, setKey] = useState(first?.key);
  const section = (key && registered[key]) || first;
  return (
    <div className="page" data-page="settings">
      <div className="page-head">
        <button onClick={() => usePageStore.getState().setPage('main')}>Volver</button>
        <span className="muted">
          Ajustes · <b>{section?.label}</b>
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
        {section && (
          <div className="page-body" style={{ flex: 1 }}>
            <div>
              <h2 style={{ margin: 0 }}>{section.title}</h2>
              <p className="muted">{section.description}</p>
            </div>
            {section.render()}
          </div>
        )}
      </div>
    </div>
  );
}
