import { expect, it } from 'vitest';
import { canModerate, mayManageRooms } from './room-permissions';
import type { Channel } from '../core/api/types';

const channel = (changes: Partial<Channel>) => ({ id: 'c', name: 'c', is_owner: false, my_role: 'member', ...changes }) as Channel;

it.each([
  ['the owner', channel({ is_owner: true, my_role: 'owner' }), true],
  ['an admin', channel({ my_role: 'admin' }), true],
  ['a member with the rooms permission', channel({ my_permissions: ['manage_rooms'] }), true],
  ['a member without it', channel({ my_permissions: ['move_members'] }), false],
  ['no channel', undefined, false],
])('the empty room list offers to make one to %s: %s', (_label, c, offered) => expect(mayManageRooms(c)).toBe(offered));

it.each([
  ['the owner', channel({ is_owner: true, my_role: 'owner' }), true],
  ['a member allowed to move members', channel({ my_permissions: ['move_members'] }), true],
  ['an admin without that permission', channel({ my_role: 'admin' }), false],
  ['a member with the rooms permission only', channel({ my_permissions: ['manage_rooms'] }), false],
  ['no channel', undefined, false],
])('members may be dragged and disconnected by %s: %s', (_label, c, allowed) => expect(canModerate(c)).toBe(allowed));
