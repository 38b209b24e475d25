// Settings › Tablet / LAN: the LAN switch, the pairing PIN with its countdown, and paired devices.
import { useCallback, useEffect, useState } from 'react';
import { isHost } from '../core/host';
import { Switch } from '../core/settings/controls';
import { NO_PAIRING_INFO, pairing, type PairingInfo } from './pairing';

/** Seconds left, counted down each second; at 1 or below it ends and `expired` runs. */
function useCountdown(start: number | null, loadCount: number, expired: () => void): number | null {
  const [left, setLeft] = useState<number | null>(start);
  // Every load restarts it, even when the same number of seconds comes back.
  useEffect(() => setLeft(start), [start, loadCount]);
  useEffect(() => {
    if (left === null || left <= 0) return;
    const timer = setTimeout(() => {
      if (left <= 1) {
        setLeft(null);
        expired();
      } else setLeft(left - 1);
    }, 1000);
    return () => clearTimeout(timer);
  }, [left, expired]);
  return left;
}

export function TabletLanPage() {
  const host = isHost();
  const [info, setInfo] = useState<PairingInfo | null>(host ? null : NO_PAIRING_INFO);
  const [error, setError] = useState<string | null>(null);
  const [loads, setLoads] = useState(0);

  const load = useCallback(async () => {
    if (!host) return;
    try {
      setInfo(await pairing.info());
      setLoads((n) => n + 1);
    } catch (e) {
      setError(String(e));
    }
  }, [host]);
  useEffect(() => void load(), [load]);
  const left = useCountdown(info?.pin_remaining_secs ?? null, loads, load);

  const act = async (action: () => Promise<unknown>) => {
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(String(e));
    }
    await load();
  };

  if (!info) return <p className="muted">Cargando estado del bridge…</p>;
  return (
    <>
      {!host && (
        <div className="card" role="note" data-lan-web-notice>
          Esta sección funciona solo en la app de escritorio: el bridge no está disponible en el navegador.
        </div>
      )}
      {error && (
        <div className="card" role="alert" data-lan-error style={{ color: '#ef4444' }}>
          Error: {error}
        </div>
      )}
      <div className="card">
        <h3>Modo LAN</h3>
        {info.lan_mode && <p style={{ color: '#10b981' }}>Bridge escuchando en la red local</p>}
        <Switch
          label="Conexiones LAN"
          text="Cuando está activo, Zefra acepta conexiones desde otros dispositivos en tu red WiFi. Cualquier device nuevo debe ingresar el PIN una vez."
          checked={info.lan_mode}
          onChange={(enabled) => host && void act(() => pairing.setLanMode(enabled))}
        />
      </div>
      {info.lan_mode && info.pin && (
        <div className="card" data-lan-pin-card>
          <h3>PIN de pareo</h3>
          <p data-lan-countdown style={{ color: left !== null && left <= 10 ? '#ef4444' : '#f59e0b' }}>
            Expira en {left ?? 0}s
          </p>
          <p>En la app de tablet, introduce la IP de este PC y este PIN. Tras el primer pareo el device guarda un token y no vuelve a pedir el PIN.</p>
          <div data-lan-pin style={{ font: '600 36px/1.2 ui-monospace, monospace', letterSpacing: 6, userSelect: 'all' }}>
            {info.pin}
          </div>
          <p className="muted">
            Para conocer la IP local: abre <code>cmd</code> y ejecuta <code>ipconfig</code>. Usa la dirección IPv4 de tu adaptador WiFi.
          </p>
        </div>
      )}
      {info.lan_mode && !info.pin && (
        <div className="card" data-lan-pin-expired>
          <h3>PIN expirado</h3>
          <p>El PIN de pareo expira a los 60s por seguridad. Los devices ya pareados siguen funcionando. Para parear un device nuevo, genera otro PIN:</p>
          <button onClick={() => void act(() => pairing.rotatePin())}>Generar PIN nuevo</button>
        </div>
      )}
      <div className="card">
        <h3>Dispositivos pareados</h3>
        {info.paired_devices.length === 0 ? (
          <p className="muted">Todavía no hay devices pareados. Activá LAN mode y conectá la tablet con el PIN para que aparezcan acá.</p>
        ) : (
          info.paired_devices.map((d) => (
            <div key={d.token} className="row" data-lan-device={d.label ?? ''} style={{ justifyContent: 'space-between', gap: 8, margin: '6px 0' }}>
              <span>
                {d.label ?? 'Device sin nombre'}
                <br />
                <span className="muted">Pareado {new Date(d.paired_at * 1000).toLocaleString()}</span>
              </span>
              <button onClick={() => void act(() => pairing.revoke(d.token))}>Revocar</button>
            </div>
          ))
        )}
      </div>
    </>
  );
}
