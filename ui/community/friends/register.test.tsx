import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeAll, expect, it, vi } from 'vitest';
import { Dock } from '../../core/layout/Dock';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useRegistries } from '../../core/layout/registry';
import { useDirectMessageStore } from './directMessageStore';
import { useFriendsStore } from './friendsStore';
import { registerFriends } from './register';

vi.mock('../../core/api/catalogue', () => ({ api: { friends: { list: vi.fn(() => new Promise(() => {})) }, dms: {} } }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(() => registerFriends());

it('registers both windows with their titles and sizes', () => {
  const { modules } = useRegistries.getState();
  expect(modules.friends).toMatchObject({ title: 'Amigos', defaultSize: { width: 360, height: 560 }, closeOnChannelSwitch: false });
  expect(modules.dm).toMatchObject({ title: 'Mensaje directo', defaultSize: { width: 400, height: 520 }, closeOnChannelSwitch: false });
});

it('the dock button toggles the friends window and its badge follows unread messages plus incoming requests', async () => {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<Dock />));
  const button = () => host.querySelector<HTMLButtonElement>('[data-dock="friends"]')!;
  expect(button().title).toBe('Amigos y mensajes directos');
  expect(button().textContent).toBe('🤝Amigos');

  const request = { friendshipId: 'f', id: 'u', username: 'u', avatarUrl: null };
  await act(async () => useDirectMessageStore.setState({ unread: { a: 2, b: 1 } }));
  await act(async () => useFriendsStore.setState({ incoming: [request] }));
  expect(button().querySelector('.badge')?.textContent).toBe('4');
  await act(async () => useDirectMessageStore.getState().applyRead('a'));
  expect(button().querySelector('.badge')?.textContent).toBe('2');
  await act(async () => useDirectMessageStore.setState({ unread: { a: 120 } }));
  expect(button().querySelector('.badge')?.textContent).toBe('99+');
  await act(async () => {
    useDirectMessageStore.setState({ unread: {} });
    useFriendsStore.setState({ incoming: [] });
  });
  expect(button().querySelector('.badge')).toBeNull();

  await act(async () => button().click());
  expect(useLayoutStore.getState().modules.map((m) => m.id)).toContain('friends');
  expect(button().className).toBe('active-group');
  await act(async () => button().click());
  expect(useLayoutStore.getState().modules.map((m) => m.id)).not.toContain('friends');
  await act(async () => root.unmount());
});
