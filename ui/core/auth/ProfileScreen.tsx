import { useEffect, useRef, useState } from 'react';
import { api } from '../api/catalogue';
import { useAuthStore } from '../stores/authStore';
import { usePageStore } from '../stores/pageStore';
import { emitProfileUpdated } from '../realtime/connect';
import { Avatar } from '../ui/avatar';
import { squareJpeg } from '../imaging';
import { ImageFileInput } from '../ui/ImageFileInput';
import { confirmInApp } from '../ui/confirm';
import { apiErrorText } from '../api/client';

export function ProfileScreen() {
  const { token, user } = useAuthStore();
  const setPage = usePageStore((s) => s.setPage);
  const [username, setUsername] = useState(user?.username ?? '');
  const [avatar, setAvatar] = useState<string | null>(user?.avatarUrl ?? null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<number>();
  const fileRef = useRef<HTMLInputElement>(null);
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  if (!user) return null;

  const flash = (ms: number) => {
    setSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = window.setTimeout(() => setSaved(false), ms);
  };

  const valid = username.trim().length >= 3 && username.trim().length <= 32;

  const save = async () => {
    if (!valid || saving) return;
    const changes: { username?: string; avatarUrl?: string | null } = {};
    if (username.trim() !== user.username) changes.username = username.trim();
    if ((avatar ?? null) !== (user.avatarUrl ?? null)) changes.avatarUrl = avatar ?? null;
    setError('');
    if (Object.keys(changes).length === 0) {
      flash(2000);
      return;
    }
    setSaving(true);
    try {
      const answer = await api.auth.updateProfile(changes, token);
      emitProfileUpdated(answer.user.username, answer.user.avatarUrl ?? null);
      if (answer.token && answer.token !== token) useAuthStore.getState().updateAuth(answer.token, answer.user);
      else useAuthStore.getState().setUser(answer.user);
      setUsername(answer.user.username);
      setAvatar(answer.user.avatarUrl ?? null);
      flash(2500);
    } catch (e) {
      setError(apiErrorText(e, 'Error al guardar'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="page" data-page="profile">
      <div className="page-head">
        <button onClick={() => setPage('main')}>Volver</button>
        <span className="muted">
          Cuenta · <b>Perfil</b>
        </span>
      </div>
      <div className="page-body">
        <div>
          <h2 style={{ margin: 0 }}>Editar perfil</h2>
          <p className="muted">Actualizá tu nombre de usuario y foto de perfil.</p>
        </div>
        <div className="card">
          <h3>Avatar</h3>
          <div className="row">
            <Avatar name={username || user.username} url={avatar} size={72} />
            <div>
              <div>{user.username}</div>
              {user.email && <div className="muted">{user.email}</div>}
            </div>
          </div>
          <div className="row">
            <button onClick={() => fileRef.current?.click()}>Elegir imagen</button>
            <button onClick={() => setAvatar(null)}>Quitar</button>
            <ImageFileInput
              ref={fileRef}
              onFile={async (f) => {
                try {
                  setAvatar(await squareJpeg(f, 256));
                } catch {
                  setError('No se pudo cargar la imagen');
                }
              }}
            />
          </div>
        </div>
        <div className="card">
          <h3>Nombre de usuario</h3>
          <input aria-label="Nombre de usuario" value={username} minLength={3} maxLength={32} required onChange={(e) => setUsername(e.target.value)} />
        </div>
        <div className="row">
          <button className="primary" onClick={save} disabled={saving || !valid}>
            {saving ? 'Guardando…' : 'Guardar cambios'}
          </button>
          {saved && <span className="ok">Actualizado</span>}
        </div>
        {error && <p className="err">{error}</p>}
        <div>
          <button
            className="danger"
            onClick={async () => {
              if (await confirmInApp('¿Cerrar sesión?', 'Cerrar sesión')) useAuthStore.getState().logout();
            }}
          >
            Cerrar sesión
          </button>
        </div>
      </div>
    </div>
  );
}
