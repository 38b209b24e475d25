import { describe, expect, it } from 'vitest';
import type { Channel } from './types';
import { hasManagerRank, mayManageIn, mayModerateVoiceIn } from './permissions';

const base: Channel = { id: 'c', name: 'C', image_url: null, invite_code: 'X', owner_id: 'u1', my_role: 'member', is_owner: false };

describe('what a member may do in a channel', () => {
  it.each<[string, Partial<Channel>, string | undefined, boolean, boolean, boolean]>([
    // label, channel, user id, manager rank, manage_rooms, voice moderation
    ['the owner by id', {}, 'u1', true, true, true],
    ['the owner by flag', { is_owner: true }, 'u2', true, true, true],
    ['the owner by role', { my_role: 'owner', owner_id: 'x' }, 'u2', true, true, true],
    ['an admin: management, but no voice moderation without move_members', { my_role: 'admin' }, 'u2', true, true, false],
    ['an admin whose role moves members', { my_role: 'admin', my_permissions: ['move_members'] }, 'u2', true, true, true],
    ['a member with the permission', { my_permissions: ['manage_rooms'] }, 'u2', false, true, false],
    ['a member with another permission', { my_permissions: ['create_invite', 'move_members'] }, 'u2', false, false, true],
    ['a plain member', {}, 'u2', false, false, false],
    ['no user id: the owner id alone does not count', {}, undefined, false, false, false],
  ])('%s', (_label, changes, userId, rank, rooms, voice) => {
    const channel = { ...base, ...changes };
    expect(hasManagerRank(channel, userId)).toBe(rank);
    expect(mayManageIn(channel, 'manage_rooms', userId)).toBe(rooms);
    expect(mayModerateVoiceIn(channel, userId)).toBe(voice);
  });

  it('no channel: nothing', () => {
    expect([hasManagerRank(undefined, 'u1'), mayManageIn(undefined, 'manage_rooms'), mayModerateVoiceIn(undefined)]).toEqual([false, false, false]);
  });
});
