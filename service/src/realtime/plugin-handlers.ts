import { pluginRoom, type RealtimeContext, type ZSocket } from './context.js';
import { handle, idSchema, Refusal } from './payload.js';

// Module-level, so the schema is compiled once (see payload.ts).
const pluginScopePayload = {
  type: 'object',
  required: ['channelId'],
  properties: { channelId: idSchema },
} as const;

/**
 * A client follows the plugin installs of its selected channel: "plugins:installs-changed" goes
 * to the connections that joined it. Only members may join; losing the membership leaves at
 * once (rest-reactions.ts). Revocations go to every connection regardless.
 */
export function registerPluginHandlers(ctx: RealtimeContext, socket: ZSocket): void {
  const userId = socket.data.userId;

  handle<{ channelId: string }>(socket, ctx.log, 'plugins:join', pluginScopePayload, ({ channelId }) => {
    ctx.spend(userId, 'plugins:join');
    if (!ctx.channels.byId(channelId)) throw new Refusal('Canal no encontrado');
    if (!ctx.members.membership(channelId, userId)) throw new Refusal('No sos miembro de este canal');
    socket.join(pluginRoom(channelId));
  });

  handle<{ channelId: string }>(socket, ctx.log, 'plugins:leave', pluginScopePayload, ({ channelId }) => {
    ctx.spend(userId, 'plugins:leave');
    socket.leave(pluginRoom(channelId));
  });
}
