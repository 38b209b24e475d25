import { useChannelStore } from '../channelStore';
import { orderRooms } from '../rooms';
import type { Channel } from '../../../core/api/types';
import { CreateRoomForm } from './CreateRoomForm';
import { RoomEditor } from './RoomEditor';

export function RoomsSection({ channel }: { channel: Channel }) {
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
          {/* Keyed by name so a rename from elsewhere resets the field. */}
          <RoomEditor key={root.id} room={root} />
          {rooms
            .filter((r) => r.parent_id === root.id)
            .map((child) => (
              <RoomEditor key={child.id} room={child} />
            ))}
          <CreateRoomForm channelId={channel.id} parent={root} />
        </div>
      ))}
    </div>
  );
}
