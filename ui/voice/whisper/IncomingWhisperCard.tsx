// The card of the last incoming whisper, bottom right, until its time is up or it is closed.
import { useVoiceStore } from '../voiceStore';

export function IncomingWhisperCard() {
  const n = useVoiceStore((s) => s.whisperNotification);
  if (!n) return null;
  return (
    <div className="whisper-card" role="status" data-whisper-card>
      <span style={{ fontSize: 22 }}>📢</span>
      <div style={{ minWidth: 0 }}>
        <div className="whisper-card-title">Whisper entrante</div>
        <div>
          <b>{n.fromUsername}</b> desde otra sala
        </div>
      </div>
      <button className="ghost" aria-label="Cerrar" onClick={() => useVoiceStore.getState().setWhisperNotification(null)}>
        ✕
      </button>
    </div>
  );
}
