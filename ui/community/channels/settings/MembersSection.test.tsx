import { act } from 'react';
import { expect, it, vi } from 'vitest';
import { MembersSection } from './MembersSection';
import { useChannelStore } from '../channelStore';
import { ConfirmDialog } from '../../../core/ui/confirm';
import type { Channel, Member } from '../../../core/api/types';
import { mountAsync } from '../../../core/testing/mount';

it('asks before kicking, and kicks only on Expulsar', async () => {
  const kick = vi.spyOn(useChannelStore.getState(), 'kickMember').mockResolvedValue();
  const members: Member[] = [
    { id: 'u1', username: 'alice', avatarUrl: null, role: 'owner' },
    { id: 'u2', username: 'bob', avatarUrl: null, role: 'member' },
  ];
  const { host, unmount } = await mountAsync(
    <>
      <MembersSection channel={{ id: 'c1' } as Channel} members={members} loadError="" userId="u1" mayManage />
      <ConfirmDialog />
    </>,
  );
  const button = (label: string, within: ParentNode = host) => [...within.querySelectorAll('button')].find((b) => b.textContent === label)!;
  await act(async () => button('Expulsar', host.querySelector('[data-member="bob"]')!).click());
  expect(host.querySelector('[role="alertdialog"]')?.textContent).toContain('¿Expulsar a bob del canal?');
  await act(async () => button('Cancelar').click());
  expect(kick).not.toHaveBeenCalled();
  await act(async () => button('Expulsar', host.querySelector('[data-member="bob"]')!).click());
  await act(async () => button('Expulsar', host.querySelector('[role="alertdialog"]')!).click());
  expect(kick).toHaveBeenCalledExactlyOnceWith('c1', 'u2');
  unmount();
  kick.mockRestore();
});
