import { describe, expect, it } from 'vitest';
import type { Channel, ChannelRole } from '../../core/api/types';
import { mayChangeEvent } from './permissions';

const channel = (over: Partial<Channel> = {}): Channel => ({ id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'boss', my_role: 'member', is_owner: false, ...over });

describe('who may edit and delete an event', () => {
  it.each<[string, string | null, ChannelRole, Channel | undefined, boolean]>([
    ['the creator', 'ana', 'member', channel(), true],
    ['another member', 'bob', 'member', channel(), false],
    ['an admin by the member list', 'bob', 'admin', channel(), true],
    ['the owner by the member list', 'bob', 'owner', channel(), true],
    ['an admin by the channel record', 'bob', 'member', channel({ my_role: 'admin' }), true],
    ['the owner by the owner id', 'boss', 'member', channel(), true],
    ['a holder of manage_events', 'bob', 'member', channel({ my_permissions: ['manage_events'] }), true],
    ['a holder of another permission only', 'bob', 'member', channel({ my_permissions: ['manage_rooms'] }), false],
    ['nobody signed in', null, 'member', channel({ my_role: 'admin' }), false],
    ['a member of an unknown channel', 'bob', 'member', undefined, false],
  ])('%s', (_label, user, role, ch, allowed) => expect(mayChangeEvent({ creator_id: 'ana' }, user, role, ch)).toBe(allowed));
});
