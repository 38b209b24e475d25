import { useState } from 'react';
import { useChannelStore, type MemberRole } from '../channelStore';
import { Avatar } from '../../../core/ui/avatar';
import type { Channel, Member } from '../../../core/api/types';
import { errorText } from './feedback';
import { roleLabel } from '../roleLabels';
import { confirmInApp } from '../../../core/ui/confirm';

interface Props {
  channel: Channel;
  /** null while loading. */
  members: Member[] | null;
  loadError: string;
  userId: string;
  mayManage: boolean;
}

export function MembersSection({ channel, members, loadError, userId, mayManage }: Props) {
  const [roleError, setRoleError] = useState('');
  return (
    <div className="card">
      <h3>
        Miembros{members ? ` · ${members.length}` : ''}
      </h3>
      {!members && !loadError && <p className="muted">Cargando miembros…</p>}
      {loadError && <div className="err">{loadError}</div>}
      {members?.map((m) => (
        <div key={m.id} className="row" data-member={m.username}>
          <Avatar name={m.username} url={m.avatarUrl} size={28} />
          <span style={{ flex: 1 }}>
            {m.username} {m.id === userId && <span className="muted">(vos)</span>}
          </span>
          {mayManage && m.id !== userId && m.id !== channel.owner_id ? (
            <>
              <select
                aria-label="Rol"
                value={m.role}
                onChange={async (e) => {
                  const role = e.target.value as MemberRole;
                  setRoleError('');
                  try {
                    await useChannelStore.getState().setMemberRole(channel.id, m.id, role);
                  } catch (err) {
                    setRoleError(errorText(err, 'Error al cambiar rol'));
                  }
                }}
              >
                <option value="member">{roleLabel('member')}</option>
                <option value="admin">{roleLabel('admin')}</option>
              </select>
              <button
                onClick={async () => {
                  if (await confirmInApp(`¿Expulsar a ${m.username} del canal?`, 'Expulsar')) void useChannelStore.getState().kickMember(channel.id, m.id);
                }}
              >
                Expulsar
              </button>
            </>
          ) : (
            <span className="muted" data-role={m.role}>
              {roleLabel(m.role)}
            </span>
          )}
        </div>
      ))}
      {roleError && <div className="err">{roleError}</div>}
    </div>
  );
}
