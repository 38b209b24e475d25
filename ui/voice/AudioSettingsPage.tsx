// Settings page "Audio": devices, input level, self-listen, output test, volumes and the gate.
import { useSettingsStore, type CaptureEngine } from '../core/stores/settingsStore';
import { dbToPercent, THRESHOLD_RANGE } from './gate-preview';
import { useAudioDevices } from './settings/audio-devices';
import { useLevelMeter } from './settings/use-level-meter';
import { useSelfListen } from './settings/use-self-listen';
import { useTestTone } from './settings/use-test-tone';

// Chromium's range thumb is 16 px wide: its centre runs from 8 px in at one end to 8 px in at the other.
const RANGE_THUMB_PX = 16;

export function AudioSettingsPage() {
  const s = useSettingsStore();
  // The meter's microphone first: in Chromium the device-name probe's stop would otherwise end it.
  const meter = useLevelMeter(s.audioInputId);
  const devices = useAudioDevices();
  const listen = useSelfListen();
  const tone = useTestTone();

  const error = listen.error ?? meter.error;
  return (
    <>
      <div className="card">
        <h3>Dispositivo de entrada</h3>
        <select data-audio-input value={s.audioInputId ?? ''} onChange={(e) => s.setAudioInputId(e.target.value || null)}>
          <option value="">Predeterminado del sistema</option>
          {devices.inputs.map((d) => (
            <option key={d.id} value={d.id}>{d.label}</option>
          ))}
        </select>
        <div className="row" style={{ justifyContent: 'space-between', marginTop: 8 }}>
          <span>
            Nivel de entrada
            {error && <span data-audio-error style={{ color: '#ef4444', marginLeft: 8 }}>{error}</span>}
          </span>
          <button data-audio-listen onClick={() => void listen.toggle()}>{listen.listening ? 'Detener' : 'Escucharme'}</button>
        </div>
        <div style={{ height: 8, background: '#27272a', borderRadius: 4, overflow: 'hidden', marginTop: 4 }}>
          <div
            data-audio-level={meter.level}
            style={{ height: '100%', width: `${meter.level}%`, background: meter.level > 70 ? '#ef4444' : '#22c55e', transition: 'width 75ms' }}
          />
        </div>
        <p className="muted" data-audio-hint>
          {listen.listening
            ? 'Te estás escuchando tal y como te oyen los demás — usa auriculares para evitar acople'
            : 'Habla para comprobar el micrófono, o pulsa "Escucharme" para oírte'}
        </p>
      </div>
      <div className="card">
        <h3>Dispositivo de salida</h3>
        <div className="row">
          <select data-audio-output value={s.audioOutputId ?? ''} onChange={(e) => s.setAudioOutputId(e.target.value || null)}>
            <option value="">Predeterminado del sistema</option>
            {devices.outputs.map((d) => (
              <option key={d.id} value={d.id}>{d.label}</option>
            ))}
          </select>
          <button data-audio-test disabled={tone.testing} onClick={() => void tone.test()}>{tone.testing ? 'Probando…' : 'Probar'}</button>
        </div>
      </div>
      <div className="card">
        <h3>Volumen de entrada</h3>
        <label className="row">
          Sensibilidad del micrófono
          <input data-input-gain type="range" min={0} max={100} step={1} value={Math.round(s.inputGain * 100)} onChange={(e) => s.setInputGain(Number(e.target.value) / 100)} />
          <span>{Math.round(s.inputGain * 100)}%</span>
        </label>
        <p className="muted">100% = nivel normal. El control automático de ganancia ya sube los mics flojos.</p>
      </div>
      <div className="card">
        <h3>Captura</h3>
        <label className="row">
          Ruta de captura
          <select data-capture-engine value={s.captureEngine} onChange={(e) => s.setCaptureEngine(e.target.value as CaptureEngine)}>
            <option value="frames">Tramas de 10 ms en segundo plano (estándar)</option>
            <option value="worklet">Procesador de audio del navegador</option>
          </select>
        </label>
        <p className="muted">Las tramas de 10 ms solo añaden el retardo de la puerta de ruido (30 ms). Si no funcionan en este equipo se usa el procesador de audio del navegador.</p>
      </div>
      <div className="card">
        <h3>Volumen de salida</h3>
        <label className="row">
          Volumen de otros usuarios
          <input data-output-volume type="range" min={0} max={100} step={1} value={Math.round(s.outputVolume * 100)} onChange={(e) => s.setOutputVolume(Number(e.target.value) / 100)} />
          <span>{Math.round(s.outputVolume * 100)}%</span>
        </label>
      </div>
      <div className="card">
        <h3>Filtro de umbral (noise gate)</h3>
        {s.noiseGateEnabled && <div data-gate-status style={{ color: '#22c55e' }}>{`Activo · ${s.noiseGateThreshold} dBFS`}</div>}
        <p className="muted">Silencia el micrófono cuando el volumen está por debajo del umbral. Útil para cortar teclado y ruidos de fondo.</p>
        <label className="row">
          <input data-gate-enabled type="checkbox" role="switch" checked={s.noiseGateEnabled} onChange={(e) => s.setNoiseGateEnabled(e.target.checked)} />
          Activar noise gate
        </label>
        {s.noiseGateEnabled && (
          <>
            <label className="row">
              Umbral
              <span>{`${s.noiseGateThreshold} dBFS`}</span>
              <span className="row" data-gate-light={meter.gate.open ? 'open' : 'closed'} style={{ gap: 6, marginLeft: 'auto', fontSize: 12 }}>
                <span style={{ width: 10, height: 10, borderRadius: 5, background: meter.gate.open ? '#22c55e' : '#52525b' }} />
                {meter.gate.open ? 'Abierto' : 'Cerrado'}
              </span>
            </label>
            {/* The live level against the threshold on the slider's scale; inset by half a thumb so both ends meet the thumb's centre. */}
            <div style={{ padding: `0 ${RANGE_THUMB_PX / 2}px` }}>
              <div className="gate-meter" title="Nivel de entrada y umbral">
                <div data-gate-level style={{ width: `${dbToPercent(meter.gate.db, THRESHOLD_RANGE.max)}%`, background: meter.gate.open ? '#22c55e' : '#71717a' }} />
                <div className="gate-threshold" style={{ left: `${dbToPercent(s.noiseGateThreshold, THRESHOLD_RANGE.max)}%` }} />
              </div>
            </div>
            <input
              data-gate-threshold
              type="range"
              min={THRESHOLD_RANGE.min}
              max={THRESHOLD_RANGE.max}
              step={1}
              value={s.noiseGateThreshold}
              onChange={(e) => s.setNoiseGateThreshold(Number(e.target.value))}
              style={{ width: '100%', margin: 0 }}
            />
            <div className="row muted" style={{ justifyContent: 'space-between', fontSize: 12 }}>
              <span>–60 dBFS (permisivo)</span>
              <span>–10 dBFS (restrictivo)</span>
            </div>
          </>
        )}
      </div>
    </>
  );
}
