// Settings › Tablet / LAN: the LAN switch, this computer's addresses, the pairing PIN with its
// countdown, and paired devices.
import { useCallback, useEffect, useState } from 'react';
import { isHost, listen } from '../core/host';
import { Switch } from '../core/settings/controls';
import { formatDateTime } from '../core/ui/dates';
import { addressWithPort, lanInstructions } from './lanAddresses';
import { NO_PAIRING_INFO, pairing, type BridgeAddresses, type PairingInfo } from './pairing';

/**
 * Seconds left, counted down each second. At 1 or below it shows 0 and `expired` runs (a reload).
 * The host rounds down, so a reload may still find the PIN with 0 seconds left: then it reloads
 * again a second later instead of stopping on a dead PIN. A fresh object each time, so even an
 * unchanged number restarts the timer.
 */
function useCountdown(start: number | null, loadCount: number, expired: () => void): number | null {
  const [left, setLeft] = useState<{ secs: number } | null>(start === null ? null : { secs: start });
  useEffect(() => setLeft(start === null ? null : { secs: start }), [start, loadCount]);
  useEffect(() => {
    if (left === null) return;
    const timer = setTimeout(() => {
      if (left.secs <= 1) {
        setLeft({ secs: 0 });
        expired();
      } else setLeft({ secs: left.secs - 1 });
    }, 1000);
    return () => clearTimeout(timer);
  }, [left, expired]);
  return left?.secs ?? null;
}

export function TabletLanPage() {
  const host = isHost();
  const [info, setInfo] = useState<PairingInfo | null>(host ? null : NO_PAIRING_INFO);
  const [addresses, setAddresses] = useState<BridgeAddresses | null>(null);
  const [addressError, setAddressError] = useState<string | null>(null);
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

  // The addresses and port change with the LAN switch (a rebind) and the network.
  useEffect(() => {
    if (!host || !info?.lan_mode) return;
    let live = true;
    pairing.addresses().then(
      (a) => {
        if (!live) return;
        setAddresses(a);
        setAddressError(null);
      },
      (e: unknown) => {
        if (live) setAddressError(String(e));
      },
    );
    return () => void (live = false);
  }, [host, info?.lan_mode, loads]);

  // A device that pairs shows in the list at once.
  useEffect(() => {
    if (!host) return;
    let stop: (() => void) | null = null;
    let live = true;
    void listen('bridge:paired', () => void load()).then((unlisten) => {
      if (live) stop = unlisten;
      else unlisten();
    });
    return () => {
      live = false;
      stop?.();
    };
  }, [host, load]);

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
  // A PIN whose countdown ran out is dead even before the reload confirms it.
  const pinLive = info.lan_mode && info.pin !== null && left !== null && left > 0;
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
      {info.lan_mode && (
        <div className="card" data-lan-addresses>
          <h3>Dirección de este PC</h3>
          {addressError ? (
            <p data-lan-address-error style={{ color: '#ef4444' }}>No se pudieron leer las direcciones de red: {addressError}</p>
          ) : !addresses ? (
            <p className="muted">Buscando las direcciones de red…</p>
          ) : (
            <>
              {addresses.port === null && <p style={{ color: '#ef4444' }}>El bridge no está escuchando: reiniciá Zefra para volver a activarlo.</p>}
              {addresses.addresses.length === 0 ? (
                <p data-lan-no-address>No encontramos ninguna dirección de red: conectá este PC a tu WiFi o a la red local.</p>
              ) : (
                <>
                  <p>En la app de tablet, usá una de estas direcciones:</p>
                  <ul>
                    {addresses.addresses.map((a) => (
                      <li key={a.address} data-lan-address={addressWithPort(a, addresses.port)}>
                        <code style={{ userSelect: 'all' }}>{addressWithPort(a, addresses.port)}</code> <span className="muted">({a.interface})</span>
                      </li>
                    ))}
                  </ul>
                </>
              )}
              {addresses.port !== null && <p data-lan-port>Puerto del bridge: {addresses.port}</p>}
              <p className="muted" data-lan-instructions>
                {lanInstructions(addresses.platform).map((part, i) => (typeof part === 'string' ? part : <code key={i}>{part.code}</code>))}
              </p>
            </>
          )}
        </div>
      )}
      {pinLive && (
        <div className="card" data-lan-pin-card>
          <h3>PIN de pareo</h3>
          <p data-lan-countdown style={{ color: left !== null && left <= 10 ? '#ef4444' : '#f59e0b' }}>
            Expira en {left ?? 0}s
          </p>
          <p>En la app de tablet, introduce la IP de este PC y este PIN. Tras el primer pareo el device guarda un token y no vuelve a pedir el PIN.</p>
          <div data-lan-pin style={{ font: '600 36px/1.2 ui-monospace, monospace', letterSpacing: 6, userSelect: 'all' }}>
            {info.pin}
          </div>
        </div>
      )}
      {info.lan_mode && !pinLive && (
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
                <span className="muted">Pareado {formatDateTime(d.paired_at * 1000)}</span>
              </span>
              <button onClick={() => void act(() => pairing.revoke(d.token))}>Revocar</button>
            </div>
          ))
        )}
      </div>
    </>
  );
}
