// Settings page "Audio": devices, input level, self-listen, output test, volumes and the gate.
import { useEffect, useRef, useState } from 'react';
import { useSettingsStore, type CaptureEngine } from '../core/stores/settingsStore';
import { captureConstraints, MIC_ERROR_FALLBACK } from './capture/capture';
import { dbToPercent, METER_FLOOR_DB, nextGateLight, rmsDbfs, THRESHOLD_RANGE, type GateLight } from './gate-preview';

export interface DeviceOption {
  id: string;
  label: string;
}

/** Inputs and outputs in list order; nameless devices get "Micrófono N" / "Altavoz N". */
export function deviceOptions(devices: Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>[]): { inputs: DeviceOption[]; outputs: DeviceOption[] } {
  const pick = (kind: MediaDeviceKind, prefix: string) =>
    devices.filter((d) => d.kind === kind).map((d, i) => ({ id: d.deviceId, label: d.label || `${prefix}${i + 1}` }));
  return { inputs: pick('audioinput', 'Micrófono '), outputs: pick('audiooutput', 'Altavoz ') };
}

/** Meter level 0..100 from byte frequency bins. */
export function meterLevel(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bins.length; i++) sum += bins[i];
  return Math.min(100, Math.round((sum / bins.length) * 2.5));
}

const errorText = (err: unknown) => (err as Error)?.message || MIC_ERROR_FALLBACK;
// Chromium's range thumb is 16 px wide: its centre runs from 8 px in at one end to 8 px in at the other.
const RANGE_THUMB_PX = 16;

type SinkElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

/**
 * Plays a context's output on a chosen device. Where the context cannot choose its device itself
 * (Chromium 102), its output goes through a stream into an audio element that can.
 */
export async function routeToDevice(ctx: AudioContext, source: AudioNode, deviceId: string | null): Promise<HTMLAudioElement | null> {
  const sinkCtx = ctx as AudioContext & { setSinkId?: (id: string) => Promise<void> };
  if (typeof sinkCtx.setSinkId === 'function') {
    source.connect(ctx.destination);
    if (deviceId) await sinkCtx.setSinkId(deviceId).catch(() => {});
    return null;
  }
  const dest = ctx.createMediaStreamDestination();
  source.connect(dest);
  const el = new Audio() as SinkElement;
  el.srcObject = dest.stream;
  if (deviceId && typeof el.setSinkId === 'function') await el.setSinkId(deviceId).catch(() => {});
  await el.play().catch(() => {});
  return el;
}

export function playTestTone(deviceId: string | null): Promise<void> {
  const ctx = new AudioContext();
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.frequency.value = 440;
  gain.gain.value = 0.3;
  osc.connect(gain);
  return routeToDevice(ctx, gain, deviceId).then(
    (el) =>
      new Promise<void>((resolve) => {
        osc.onended = () => {
          el?.pause();
          if (el) el.srcObject = null;
          void ctx.close().catch(() => {});
          resolve();
        };
        osc.start();
        osc.stop(ctx.currentTime + 0.6);
      }),
  );
}

function useLevelMeter(deviceId: string | null) {
  const [level, setLevel] = useState(0);
  const [gate, setGate] = useState({ db: METER_FLOOR_DB, open: false });
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let stopped = false;
    let frame = 0;
    let stream: MediaStream | null = null;
    let ctx: AudioContext | null = null;
    setError(null);
    (async () => {
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: deviceId ? { deviceId: { exact: deviceId } } : true });
        if (stopped) return stream.getTracks().forEach((t) => t.stop());
        ctx = new AudioContext();
        const analyser = ctx.createAnalyser();
        analyser.fftSize = 256;
        ctx.createMediaStreamSource(stream).connect(analyser);
        const bins = new Uint8Array(analyser.frequencyBinCount);
        const samples = new Float32Array(analyser.fftSize);
        let light: GateLight = { open: false, heldUntil: 0 };
        const tick = () => {
          analyser.getByteFrequencyData(bins);
          setLevel(meterLevel(bins));
          analyser.getFloatTimeDomainData(samples);
          const db = rmsDbfs(samples);
          light = nextGateLight(light, db, useSettingsStore.getState().noiseGateThreshold, performance.now());
          setGate({ db, open: light.open });
          frame = requestAnimationFrame(tick);
        };
        tick();
      } catch (err) {
        if (!stopped) setError(errorText(err));
      }
    })();
    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      stream?.getTracks().forEach((t) => t.stop());
      void ctx?.close().catch(() => {});
      setLevel(0);
      setGate({ db: METER_FLOOR_DB, open: false });
    };
  }, [deviceId]);
  return { level, error, gate };
}

export function AudioSettingsPage() {
  const s = useSettingsStore();
  const [devices, setDevices] = useState<{ inputs: DeviceOption[]; outputs: DeviceOption[] }>({ inputs: [], outputs: [] });
  const [listening, setListening] = useState(false);
  const [listenError, setListenError] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const listenRef = useRef<{ stream: MediaStream; el: HTMLAudioElement } | null>(null);
  const meter = useLevelMeter(s.audioInputId);

  useEffect(() => {
    let gone = false;
    (async () => {
      // Device names are only readable once the microphone has been opened.
      try {
        const probe = await navigator.mediaDevices.getUserMedia({ audio: true });
        probe.getTracks().forEach((t) => t.stop());
      } catch {
        /* names stay hidden */
      }
      try {
        const list = await navigator.mediaDevices.enumerateDevices();
        if (!gone) setDevices(deviceOptions(list));
      } catch {
        /* no devices */
      }
    })();
    return () => {
      gone = true;
    };
  }, []);

  const stopListening = () => {
    const cur = listenRef.current;
    listenRef.current = null;
    if (cur) {
      cur.el.pause();
      cur.el.srcObject = null;
      cur.stream.getTracks().forEach((t) => t.stop());
    }
    setListening(false);
  };
  useEffect(() => stopListening, []);

  const toggleListen = async () => {
    if (listenRef.current) return stopListening();
    setListenError(null);
    try {
      const stream = await navigator.mediaDevices.getUserMedia(captureConstraints(useSettingsStore.getState().audioInputId));
      const el = new Audio() as SinkElement;
      el.srcObject = stream;
      const out = useSettingsStore.getState().audioOutputId;
      if (out && typeof el.setSinkId === 'function') await el.setSinkId(out).catch(() => {});
      await el.play().catch(() => {});
      listenRef.current = { stream, el };
      setListening(true);
    } catch (err) {
      setListenError(errorText(err));
    }
  };

  const test = async () => {
    setTesting(true);
    try {
      await playTestTone(useSettingsStore.getState().audioOutputId);
    } finally {
      setTesting(false);
    }
  };

  const error = listenError ?? meter.error;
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
          <button data-audio-listen onClick={() => void toggleListen()}>{listening ? 'Detener' : 'Escucharme'}</button>
        </div>
        <div style={{ height: 8, background: '#27272a', borderRadius: 4, overflow: 'hidden', marginTop: 4 }}>
          <div
            data-audio-level={meter.level}
            style={{ height: '100%', width: `${meter.level}%`, background: meter.level > 70 ? '#ef4444' : '#22c55e', transition: 'width 75ms' }}
          />
        </div>
        <p className="muted" data-audio-hint>
          {listening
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
          <button data-audio-test disabled={testing} onClick={() => void test()}>{testing ? 'Probando…' : 'Probar'}</button>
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
