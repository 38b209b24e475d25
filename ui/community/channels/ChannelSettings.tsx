import { useEffect, useState } from 'react';
import { useChannelStore } from './channelStore';
import { useAuthStore } from '../../core/stores/authStore';
import { usePageStore } from '../../core/stores/pageStore';
import { errorText } from './settings/feedback';
import { PictureSection } from './settings/PictureSection';
import { NameSection } from './settings/NameSection';
import { RoomsSection } from './settings/RoomsSection';
import { RolesSection } from './settings/RolesSection';
import { InviteSection } from './settings/InviteSection';
import { MembersSection } from './settings/MembersSection';
import { DangerZone } from './settings/DangerZone';
import { hasManagerRank, isChannelOwner } from '../../core/api/permissions';

/** The settings page of the selected channel. */
export function ChannelSettings() {
  const { channels, selectedChannelId, members } = useChannelStore();
  const channel = channels.find((c) => c.id === selectedChannelId);
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const setPage = usePageStore((s) => s.setPage);
  const [name, setName] = useState(channel?.name ?? '');
  const [membersError, setMembersError] = useState('');

  const channelId = channel?.id;
  // A new token (after a profile change) loads again as well.
  useEffect(() => {
    if (!channelId) return;
    const store = useChannelStore.getState();
    void store.fetchRooms(channelId);
    store.fetchMembers(channelId).catch((e) => setMembersError(errorText(e, 'Error al cargar miembros')));
  }, [channelId, token]);
  // The next visit starts from "Cargando miembros…" rather than from what was left.
  useEffect(() => () => useChannelStore.getState().forgetMembers(), []);

  if (!channel || !user) return null;
  const owner = channel.owner_id === user.id;
  const mayManage = hasManagerRank(channel, user.id);
  // A service that sends no permission list leaves roles to the owner and admins.
  const mayManageRoles = isChannelOwner(channel, user.id) || !!channel.my_permissions?.includes('manage_roles') || (!channel.my_permissions && mayManage);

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
        <InviteSection channel={channel} />
        <MembersSection channel={channel} members={members} loadError={membersError} userId={user.id} mayManage={mayManage} />
        <DangerZone channel={channel} owner={owner} />
      </div>
    </div>
  );
}
