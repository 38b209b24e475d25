// In push-to-talk mode the user must see which input talks, or where to set one.
import { openSettings } from '../../core/settings/sections';
import { bindingsLabel } from '../bindings/binding';
import { useBindingStore } from '../bindings/bindingStore';
import { useVoiceStore } from '../voiceStore';

export function PttHint() {
  const pushToTalk = useVoiceStore((s) => !s.isMuted);
  const held = useVoiceStore((s) => s.pttHeld);
  const ptt = useBindingStore((s) => s.bindings.ptt);
  if (!pushToTalk) return null;
  if (ptt.length === 0)
    return (
      <div className="row ptt-hint" data-ptt-hint="unbound" role="status">
        <span style={{ color: '#f59e0b' }}>Sin tecla de PTT: no se te oye.</span>
        <button className="ghost" data-ptt-assign onClick={() => openSettings('hotkeys')}>
          Asignar en Atajos
        </button>
      </div>
    );
  return (
    <div className="row ptt-hint" data-ptt-hint="bound" title="Mantené apretado para hablar">
      <span className="muted">Hablar:</span>
      <kbd className={`keycap${held ? ' held' : ''}`}>{bindingsLabel(ptt)}</kbd>
    </div>
  );
}
