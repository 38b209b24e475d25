// While signed in: the away detector's activity sources and checks, and sending the own status.
import { useEffect } from 'react';
import { isHost, listen, systemIdleMs } from '../../core/host';
import { onActivity } from '../../core/people/activity';
import { useOwnStatusStore } from '../../core/people/ownStatus';
import { getSocket } from '../../core/realtime/socket';
import { useConnectionStore } from '../../core/realtime/connection';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { AWAY_CHECK_MS, AwayDetector, StatusSender } from './away';
import { usePresenceStore } from './presenceStore';
import { effectiveStatus } from './status';

export const STATUS_RESEND_MS = 5000;

const effective = () => {
  const p = usePresenceStore.getState();
  return effectiveStatus(p.manualStatus, p.autoAfk);
};

export function startPresenceSession(): () => void {
  const now = () => performance.now();
  const away = new AwayDetector(now());
  const activity = () => away.activity(now());
  const movement = () => away.movement(now());
  const stops: (() => void)[] = [];
  for (const event of ['pointerdown', 'keydown', 'focus'] as const) {
    window.addEventListener(event, activity, true);
    stops.push(() => window.removeEventListener(event, activity, true));
  }
  for (const event of ['pointermove', 'wheel'] as const) {
    window.addEventListener(event, movement, { capture: true, passive: true });
    stops.push(() => window.removeEventListener(event, movement, true));
  }
  stops.push(onActivity(activity));
  // Playing with the program in the background is activity too.
  let stopped = false;
  for (const event of ['global-key', 'global-mouse']) {
    void listen(event, activity).then((off) => (stopped ? off() : stops.push(off)));
  }
  // Input to other windows that the hook does not report (pointer movement, unregistered keys)
  // is in the desktop's idle time; where the system cannot tell, the rules above stand alone.
  let idleUnavailableLogged = false;
  const check = setInterval(async () => {
    if (useSettingsStore.getState().afkEnabled && isHost()) {
      const asked = now();
      try {
        const idle = await systemIdleMs();
        if (idle !== null) away.systemInput(asked, idle);
      } catch (e) {
        if (!idleUnavailableLogged) console.debug('[presence] system idle time not available:', e);
        idleUnavailableLogged = true;
      }
      if (stopped) return;
    }
    const s = useSettingsStore.getState();
    usePresenceStore.getState().setAutoAfk(away.away(now(), s.afkEnabled, s.afkMinutes));
  }, AWAY_CHECK_MS);
  stops.push(() => clearInterval(check));

  const sender = new StatusSender({
    effective,
    connected: () => useConnectionStore.getState().state === 'up',
    send: (status) => void getSocket()?.emit('user:status', { status }),
  });
  const publish = () => {
    useOwnStatusStore.getState().setStatus(effective());
    sender.update();
  };
  publish();
  stops.push(usePresenceStore.subscribe(publish));
  const resend = setInterval(() => sender.tick(), STATUS_RESEND_MS);
  stops.push(() => clearInterval(resend));
  return () => {
    stopped = true;
    for (const stop of stops.splice(0)) stop();
  };
}

/** Mounted while signed in; draws nothing. */
export function PresenceSession(): null {
  useEffect(() => startPresenceSession(), []);
  return null;
}
