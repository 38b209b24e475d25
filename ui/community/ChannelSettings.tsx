import { useCallback, useEffect, useRef, useState } from 'react';
import { useChannelStore } from './channelStore';
import { orderRooms, PERMISSION_LABELS, ROLE_COLOURS } from './rooms';
import { initials } from './ChannelRail';
import { api } from '../core/api/catalogue';
import { useAuthStore } from '../core/stores/authStore';
import { usePageStore } from '../core/stores/pageStore';
import { Avatar, isShowablePicture } from '../core/ui/avatar';
import { fittedJpeg } from '../core/imaging';
import type { Channel, Member, Role, Room } from '../core/api/types';
import { ImageFileInput } from '../core/ui/ImageFileInput';

const msg = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

function useFlash(): [string, (text: string, ms: number) => void] {
  const [text, setText] = useState('');
  const timer = useRef<number>();
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    text,
    (t, ms) => {
      setText(t);
      clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setText(''), ms);
    },
  ];
}

function PictureSection({ channel, name }: { channel: Channel; name: string }) {
  const [picture, setPicture] = useState<string | null>(channel.image_url);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const fileRef = useRef<HTMLInputElement>(null);
  const save = async () => {
    setError('');
    try {
      const updated = await api.channels.updateChannel(channel.id, { name, imageUrl: picture }, useAuthStore.getState().token);
      useChannelStore.getState().updateChannel(updated);
      flash('Imagen actualizada', 2500);
    } catch (e) {
      setError(msg(e, 'Error al guardar imagen'));
    }
  };
  return (
    <div className="card">
      <h3>Imagen del servidor</h3>
      <div className="row">
        {isShowablePicture(picture) ? (
          <img src={picture} alt="" width={72} height={72} style={{ borderRadius: 14 }} />
        ) : (
          <span className="rail-btn" style={{ width: 72, height: 72 }}>{initials(channel.name)}</span>
        )}
        <button onClick={() => fileRef.current?.click()}>Elegir imagen</button>
        {picture !== channel.image_url && <button className="primary" onClick={save}>Guardar</button>}
        <button onClick={() => setPicture(null)}>Quitar</button>
        {ok && <span className="ok">{ok}</span>}
        <ImageFileInput ref={fileRef} onFile={async (f) => setPicture(await fittedJpeg(f).catch(() => picture))} />
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}

function NameSection({ channel, name, setName }: { channel: Channel; name: string; setName(n: string): void }) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const valid = name.trim().length >= 1 && name.trim().length <= 64;
  return (
    <div className="card">
      <h3>Nombre del canal</h3>
      <div className="row">
        <input aria-label="Nombre del canal" value={name} maxLength={64} onChange={(e) => setName(e.target.value)} style={{ flex: 1 }} />
        <button
          disabled={!valid || saving}
          onClick={async () => {
            setSaving(true);
            setError('');
            try {
              const updated = await api.channels.updateChannel(channel.id, { name: name.trim() }, useAuthStore.getState().token);
              useChannelStore.getState().updateChannel(updated);
              flash('Nombre actualizado', 2500);
            } catch (e) {
              setError(msg(e, 'Error al renombrar'));
            } finally {
              setSaving(false);
            }
          }}
        >
          {saving ? '…' : 'Guardar'}
        </button>
        {ok && <span className="ok">{ok}</span>}
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}

function CreateRoomForm({ channelId, parent }: { channelId: string; parent: Room | null }) {
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async () => {
    const n = name.trim();
    if (!n || busy) return;
    setBusy(true);
    setError('');
    try {
      await useChannelStore.getState().createRoom(channelId, n, parent?.id ?? null);
      setName('');
    } catch (e) {
      setError(msg(e, 'Error al crear sala'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div style={{ marginLeft: parent ? 24 : 0 }}>
      <div className="row">
        <input
          style={{ flex: 1 }}
          placeholder={parent ? `+ puesto en ${parent.name} (Bridge, Engineering…)` : 'Nueva sala raíz (ej: Carrack, Fleet Command…)'}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && submit()}
        />
        <button onClick={submit} disabled={busy || !name.trim()}>
          {busy ? '…' : 'Crear'}
        </button>
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}

function RoomEditor({ room }: { room: Room }) {
  const [name, setName] = useState(room.name);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const [confirm, setConfirm] = useState(false);
  const store = useChannelStore.getState();
  const isRoot = !room.parent_id;
  return (
    <div className="card" data-room-editor={room.name} style={{ marginLeft: isRoot ? 0 : 24, padding: 10 }}>
      {room.is_command && <div>⚓ Mando general — siempre arriba</div>}
      <div className="row">
        <input aria-label="Nombre de la sala" value={name} onChange={(e) => setName(e.target.value)} style={{ flex: 1 }} />
        <button
          disabled={!name.trim() || name.trim() === room.name}
          onClick={async () => {
            setError('');
            try {
              await store.renameRoom(room.channel_id, room.id, name.trim());
              flash('Nombre actualizado', 2000);
            } catch (e) {
              setError(msg(e, 'Error al renombrar'));
            }
          }}
        >
          Guardar
        </button>
        {isRoot && (
          <button
            title={room.is_command ? 'Quitar como mando general' : 'Marcar como mando general'}
            onClick={async () => {
              setError('');
              try {
                await store.setRoomCommand(room.channel_id, room.id, !room.is_command);
              } catch (e) {
                setError(msg(e, 'Error al cambiar mando'));
              }
            }}
          >
            {room.is_command ? '⚓ Mando' : '⚓ Marcar mando'}
          </button>
        )}
        {confirm ? (
          <>
            <button
              className="danger"
              onClick={async () => {
                setError('');
                try {
                  await store.deleteRoom(room.channel_id, room.id);
                } catch (e) {
                  setError(msg(e, 'Error al eliminar'));
                  setConfirm(false);
                }
              }}
            >
              Confirmar
            </button>
            <button onClick={() => setConfirm(false)}>✕</button>
          </>
        ) : (
          <button onClick={() => setConfirm(true)}>Eliminar</button>
        )}
        {ok && <span className="ok">{ok}</span>}
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}

function RoomsSection({ channel }: { channel: Channel }) {
  const rooms = useChannelStore((s) => s.rooms).filter((r) => r.channel_id === channel.id);
  const roots = orderRooms(rooms, {}).filter((r) => r.isRoot).map((r) => r.room);
  return (
    <div className="card">
      <h3>Salas de voz</h3>
      <p className="muted">
        Creá salas raíz (naves o lobbies) o salas hijo (puestos dentro de una nave). Borrar una sala raíz elimina también sus hijos.
      </p>
      <CreateRoomForm channelId={channel.id} parent={null} />
      {rooms.length === 0 && <p className="muted">Este canal todavía no tiene salas.</p>}
      {roots.map((root) => (
        <div key={root.id} style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          <RoomEditor key={`${root.id}:${root.name}`} room={root} />
          {rooms
            .filter((r) => r.parent_id === root.id)
            .map((child) => (
              <RoomEditor key={`${child.id}:${child.name}`} room={child} />
            ))}
          <CreateRoomForm channelId={channel.id} parent={root} />
        </div>
      ))}
    </div>
  );
}

function RolesSection({ channel, members }: { channel: Channel; members: Member[] }) {
  const [perms, setPerms] = useState<string[]>([]);
  const [roles, setRoles] = useState<Role[] | null>(null);
  const [memberRoles, setMemberRoles] = useState<Record<string, string[]>>({});
  const [error, setError] = useState('');
  const [open, setOpen] = useState<string | null>(null);
  const token = useAuthStore((s) => s.token);
  const sort = (list: Role[]) => [...list].sort((a, b) => b.position - a.position);

  const load = useCallback(async () => {
    setError('');
    try {
      const [p, r, mr] = await Promise.all([api.roles.permissions(token), api.roles.list(channel.id, token), api.roles.memberRoles(channel.id, token)]);
      setPerms(p.permissions);
      setRoles(sort(r));
      setMemberRoles(mr);
    } catch (e) {
      setError(msg(e, 'Error'));
    }
  }, [channel.id, token]);
  useEffect(() => void load(), [load]);

  const replace = (role: Role) => setRoles((rs) => (rs ? rs.map((r) => (r.id === role.id ? role : r)) : rs));
  const update = async (role: Role, changes: { name?: string; color?: string | null; permissions?: string[] }) => {
    // Shown at once so check boxes follow the click; the answer then replaces the role.
    replace({ ...role, ...changes });
    try {
      replace(await api.roles.update(channel.id, role.id, changes, token));
    } catch (e) {
      setError(msg(e, 'Error'));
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
              const role = await api.roles.create(channel.id, { name: 'Nuevo rol', color: '#5865f2', permissions: [] }, token);
              setRoles((rs) => sort([...(rs ?? []), role]));
              setOpen(role.id);
            } catch (e) {
              setError(msg(e, 'Error'));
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
                  if (!window.confirm(`¿Borrar el rol "${role.name}"?`)) return;
                  try {
                    await api.roles.remove(channel.id, role.id, token);
                    setRoles((rs) => (rs ? rs.filter((r) => r.id !== role.id) : rs));
                  } catch (e) {
                    setError(msg(e, 'Error'));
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
                      setMemberRoles((mr) => ({ ...mr, [m.id]: list }));
                      try {
                        await api.roles.setMemberRoles(channel.id, m.id, list, token);
                      } catch (e) {
                        setError(msg(e, 'Error'));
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

export function ChannelSettings() {
  const { channels, selectedChannelId } = useChannelStore();
  const channel = channels.find((c) => c.id === selectedChannelId);
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const setPage = usePageStore((s) => s.setPage);
  const [name, setName] = useState(channel?.name ?? '');
  const [members, setMembers] = useState<Member[] | null>(null);
  const [membersError, setMembersError] = useState('');
  const [copied, setCopied] = useState(false);
  const [roleError, setRoleError] = useState('');
  const [danger, setDanger] = useState<'idle' | 'confirm' | 'busy'>('idle');

  const channelId = channel?.id;
  useEffect(() => {
    if (!channelId) return;
    void useChannelStore.getState().fetchRooms(channelId);
    api.channels
      .members(channelId, token)
      .then(setMembers)
      .catch((e) => setMembersError(msg(e, 'Error al cargar miembros')));
  }, [channelId, token]);

  if (!channel || !user) return null;
  const owner = channel.owner_id === user.id;
  const admin = !owner && channel.my_role === 'admin';
  const mayManage = owner || admin;
  const mayManageRoles = owner || channel.is_owner || !!channel.my_permissions?.includes('manage_roles') || (!channel.my_permissions && mayManage);

  const finish = () => {
    useChannelStore.getState().removeChannel(channel.id);
    useChannelStore.getState().clearSelectedChannel();
    setPage('main');
  };

  return (
    <div className="page" data-page="channel-settings">
      <div className="page-head">
        <button onClick={() => setPage('main')}>Volver</button>
        <span className="muted">
          Servidor · <b>{channel.name || 'Canal'}</b>
        </span>
      </div>
      <div className="page-body">
        {mayManage && <PictureSection key={`${channel.id}:${channel.image_url}`} channel={channel} name={name} />}
        {mayManage && <NameSection channel={channel} name={name} setName={setName} />}
        {mayManage && <RoomsSection channel={channel} />}
        {mayManageRoles && <RolesSection channel={channel} members={members ?? []} />}
        <div className="card">
          <h3>Código de invitación</h3>
          <p className="muted">Compartí este código para que otros puedan unirse al canal.</p>
          <div className="row">
            <code data-invite-code>{channel.invite_code}</code>
            <button
              onClick={() => {
                void navigator.clipboard?.writeText(channel.invite_code).catch(() => {});
                setCopied(true);
                setTimeout(() => setCopied(false), 2000);
              }}
            >
              {copied ? '✓ Copiado' : 'Copiar'}
            </button>
          </div>
        </div>
        <div className="card">
          <h3>
            Miembros{members ? ` · ${members.length}` : ''}
          </h3>
          {!members && !membersError && <p className="muted">Cargando miembros…</p>}
          {membersError && <div className="err">{membersError}</div>}
          {members?.map((m) => (
            <div key={m.id} className="row" data-member={m.username}>
              <Avatar name={m.username} url={m.avatarUrl} size={28} />
              <span style={{ flex: 1 }}>
                {m.username} {m.id === user.id && <span className="muted">(vos)</span>}
              </span>
              {mayManage && m.id !== user.id && m.id !== channel.owner_id ? (
                <>
                  <select
                    aria-label="Rol"
                    value={m.role}
                    onChange={async (e) => {
                      const role = e.target.value as 'member' | 'admin';
                      setRoleError('');
                      try {
                        await api.channels.updateMemberRole(channel.id, m.id, role, token);
                        setMembers((ms) => ms?.map((x) => (x.id === m.id ? { ...x, role } : x)) ?? ms);
                      } catch (err) {
                        setRoleError(msg(err, 'Error al cambiar rol'));
                      }
                    }}
                  >
                    <option value="member">member</option>
                    <option value="admin">admin</option>
                  </select>
                  <button
                    onClick={() => {
                      api.channels.kickMember(channel.id, m.id, token).catch(() => {});
                      setMembers((ms) => ms?.filter((x) => x.id !== m.id) ?? ms);
                    }}
                  >
                    Expulsar
                  </button>
                </>
              ) : (
                <span className="muted">{m.role}</span>
              )}
            </div>
          ))}
          {roleError && <div className="err">{roleError}</div>}
        </div>
        <div className="card" style={{ borderColor: '#7f1d1d' }}>
          <h3>Zona de peligro</h3>
          {owner ? (
            <>
              <p className="muted">Eliminar el canal es una acción permanente. Se borrarán todas las salas de voz y el historial de whispers.</p>
              {danger === 'idle' ? (
                <div>
                  <button className="danger" onClick={() => setDanger('confirm')}>
                    Eliminar canal
                  </button>
                </div>
              ) : (
                <div className="row">
                  <span>¿Estás seguro? Esta acción no se puede deshacer.</span>
                  <button
                    className="danger"
                    disabled={danger === 'busy'}
                    onClick={async () => {
                      setDanger('busy');
                      try {
                        await api.channels.deleteChannel(channel.id, token);
                        finish();
                      } catch {
                        setDanger('confirm');
                      }
                    }}
                  >
                    {danger === 'busy' ? 'Eliminando…' : 'Sí, eliminar'}
                  </button>
                  <button onClick={() => setDanger('idle')}>Cancelar</button>
                </div>
              )}
            </>
          ) : (
            <>
              <p className="muted">Al salir dejarás de tener acceso a este canal. Necesitarás un nuevo código de invitación para volver.</p>
              <div>
                <button
                  className="danger"
                  disabled={danger === 'busy'}
                  onClick={async () => {
                    setDanger('busy');
                    try {
                      await api.channels.leaveChannel(channel.id, token);
                      finish();
                    } catch {
                      setDanger('idle');
                    }
                  }}
                >
                  {danger === 'busy' ? 'Saliendo…' : 'Salir del canal'}
                </button>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
