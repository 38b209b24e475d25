import { useEffect, useRef, useState } from 'react';
import { api } from '../api/catalogue';
import { useAuthStore } from '../stores/authStore';

const POLL_MS = 2000;
const TIMEOUT_MS = 5 * 60 * 1000;
const CLOSED_CHECK_MS = 500;

function GoogleMark() {
  return (
    <svg width="18" height="18" viewBox="0 0 48 48" aria-hidden>
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9 3.6l6.7-6.7C35.6 2.4 30.2 0 24 0 14.6 0 6.6 5.4 2.7 13.2l7.8 6.1C12.4 13.6 17.7 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 6.9l7.4 5.8c4.3-4 6.9-9.9 6.9-17.2z" />
      <path fill="#FBBC05" d="M10.5 28.7A14.5 14.5 0 0 1 9.5 24c0-1.6.3-3.2.8-4.7l-7.8-6.1A24 24 0 0 0 0 24c0 3.9.9 7.5 2.6 10.8l7.9-6.1z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.4-5.8c-2.1 1.4-4.8 2.3-8.5 2.3-6.3 0-11.6-4.1-13.5-9.8l-7.9 6.1C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

export function SignInScreen() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const flow = useRef<{ poll: number; timeout: number; watch: number; popup: Window | null } | null>(null);

  const stop = () => {
    if (!flow.current) return;
    clearInterval(flow.current.poll);
    clearTimeout(flow.current.timeout);
    clearInterval(flow.current.watch);
    flow.current = null;
  };
  useEffect(() => stop, []);

  const start = () => {
    if (flow.current) return; // one sign-in at a time
    setError('');
    setBusy(true);
    const sessionId = crypto.randomUUID();
    const popup = window.open(api.auth.googleStart(sessionId), 'zefra-google-auth', 'width=520,height=620,left=200,top=100');
    /** One poll; true once the session is signed in. */
    const check = async (poll: number) => {
      try {
        const answer = await api.auth.googlePoll(sessionId);
        if (answer.status === 'done' && answer.token && answer.user && flow.current?.poll === poll) {
          stop();
          setBusy(false);
          useAuthStore.getState().setAuth(answer.token, answer.user);
          // The sign-in page has said all it had to say.
          if (popup && !popup.closed) popup.close();
          return true;
        }
      } catch {
        /* the next tick tries again */
      }
      return false;
    };
    const poll = window.setInterval(() => void check(poll), POLL_MS);
    const timeout = window.setTimeout(() => {
      stop();
      setBusy(false);
      setError('Tiempo agotado. Inténtalo de nuevo.');
    }, TIMEOUT_MS);
    // A sign-in page closed before it finished ends the wait; one last poll catches a page closed
    // right after it finished.
    const watch = popup
      ? window.setInterval(async () => {
          if (!popup.closed || flow.current?.poll !== poll) return;
          clearInterval(watch);
          if (await check(poll)) return;
          if (flow.current?.poll !== poll) return;
          stop();
          setBusy(false);
        }, CLOSED_CHECK_MS)
      : 0;
    flow.current = { poll, timeout, watch, popup };
  };

  return (
    <div className="signin">
      <video src="/zefra-triangle.mp4" width={220} height={220} autoPlay loop muted playsInline style={{ objectFit: 'contain' }} />
      <h1 style={{ margin: 0, fontSize: 28, letterSpacing: 0.5 }}>Zefra DoZA</h1>
      <p className="muted" style={{ margin: '0 0 8px', maxWidth: 360, textAlign: 'center' }}>Voz para tu escuadra de Star Citizen: salas, push-to-talk y whispers mientras jugás.</p>
      <button onClick={start} disabled={busy}>
        <GoogleMark />
        {busy ? 'Esperando...' : 'Continuar con Google'}
      </button>
      {error && <p className="err">{error}</p>}
    </div>
  );
}
