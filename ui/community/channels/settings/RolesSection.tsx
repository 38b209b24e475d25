import { useCallback, useEffect, useState } from 'react';
import { useRoleStore, type RoleChanges } from '../roleStore';
import { PERMISSION_LABELS, ROLE_COLOURS } from '../rooms';
import { useAuthStore } from '../../../core/stores/authStore';
import type { Channel, Member, Role } from '../../../core/api/types';
import { errorText } from './feedback';
import { confirmInApp } from '../../../core/ui/confirm';

export function RolesSection({ channel, members }: { channel: Channel; members: Member[] }) {
  const perms = useRoleStore((s) => s.permissions);
  const roles = useRoleStore((s) => (s.channelId === channel.id ? s.roles : null));
  const memberRoles = useRoleStore((s) => s.memberRoles);
  const [error, setError] = useState('');
  const [open, setOpen] = useState<string | null>(null);
  const token = useAuthStore((s) => s.token);

  const load = useCallback(async () => {
    setError('');
    try {
      await useRoleStore.getState().loadRoles(channel.id);
    } catch (e) {
      setError(errorText(e, 'Error'));
    }
  }, [channel.id]);
  // A new token (after a profile change) loads the roles again.
  useEffect(() => void load(), [load, token]);
  // The next visit starts from "Cargando roles…" rather than from what was left.
  useEffect(() => () => useRoleStore.getState().forgetRoles(), []);

  const update = async (role: Role, changes: RoleChanges) => {
    try {
      await useRoleStore.getState().updateRole(channel.id, role, changes);
    } catch (e) {
      setError(errorText(e, 'Error'));
      void load();
    }
  };

  if (!roles) return <div className="card"><h3>Roles</h3>{error ? <div className="err">{error}</div> : <p className="muted">Cargando roles…</p>}</div>;
  const assignable = roles.filter((r) => !r.isEveryone);

  return (
    <div className="card">
      <h3>Roles</h3>
      <div>
        <button
          onClick={async () => {
            try {
              const role = await useRoleStore.getState().createRole(channel.id, { name: 'Nuevo rol', color: '#5865f2', permissions: [] });
              setOpen(role.id);
            } catch (e) {
              setError(errorText(e, 'Error'));
            }
          }}
        >
          + Crear rol
        </button>
      </div>
      {roles.map((role) => (
        <div key={role.id} data-role={role.name} style={{ borderTop: '1px solid #27272a', paddingTop: 8 }}>
          <div className="row">
            <span className="status-dot" style={{ background: role.color ?? '#71717a', width: 12, height: 12 }} />
            <b style={{ flex: 1 }}>
              {role.name} {role.isEveryone && <span className="muted">(base, todos)</span>}
            </b>
            <span className="muted">
              {role.permissions.length} {role.permissions.length === 1 ? 'permiso' : 'permisos'}
            </span>
            <button onClick={() => setOpen(open === role.id ? null : role.id)}>{open === role.id ? 'Cerrar' : 'Editar'}</button>
            {!role.isEveryone && (
              <button
                onClick={async () => {
                  if (!(await confirmInApp(`¿Borrar el rol "${role.name}"?`, 'Borrar'))) return;
                  try {
                    await useRoleStore.getState().removeRole(channel.id, role.id);
                  } catch (e) {
                    setError(errorText(e, 'Error'));
                  }
                }}
              >
                Borrar
              </button>
            )}
          </div>
          {open === role.id && (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 6, marginTop: 8 }}>
              {!role.isEveryone && (
                <>
                  <input
                    aria-label="Nombre del rol"
                    defaultValue={role.name}
                    maxLength={40}
                    onBlur={(e) => {
                      const n = e.target.value.trim();
                      if (n && n !== role.name) void update(role, { name: n });
                    }}
                  />
                  <div className="row">
                    {ROLE_COLOURS.map((c) => (
                      <button key={c} aria-label={c} onClick={() => void update(role, { color: c })} style={{ width: 22, height: 22, padding: 0, borderRadius: '50%', background: c, outline: role.color === c ? '2px solid #fff' : 'none' }} />
                    ))}
                  </div>
                </>
              )}
              {perms.map((p) => (
                <label key={p} className="row">
                  <input
                    type="checkbox"
                    checked={role.permissions.includes(p)}
                    onChange={(e) => void update(role, { permissions: e.target.checked ? [...role.permissions, p] : role.permissions.filter((x) => x !== p) })}
                  />
                  {PERMISSION_LABELS[p] ?? p}
                </label>
              ))}
            </div>
          )}
        </div>
      ))}
      {assignable.length > 0 && members.length > 0 && (
        <div>
          <h3>Asignar roles</h3>
          {members.map((m) => (
            <div key={m.id} className="row" style={{ flexWrap: 'wrap', marginTop: 6 }}>
              <span style={{ width: 120 }}>{m.username}</span>
              {assignable.map((r) => {
                const has = (memberRoles[m.id] ?? []).includes(r.id);
                return (
                  <button
                    key={r.id}
                    aria-pressed={has}
                    style={{ borderColor: has ? r.color ?? '#71717a' : undefined, opacity: has ? 1 : 0.6 }}
                    onClick={async () => {
                      const list = has ? (memberRoles[m.id] ?? []).filter((x) => x !== r.id) : [...(memberRoles[m.id] ?? []), r.id];
                      try {
                        await useRoleStore.getState().setMemberRoles(channel.id, m.id, list);
                      } catch (e) {
                        setError(errorText(e, 'Error'));
                        void load();
                      }
                    }}
                  >
                    {r.name}
                  </button>
                );
              })}
            </div>
          ))}
        </div>
      )}
      {error && <div className="err">{error}</div>}
    </div>
  );
}
