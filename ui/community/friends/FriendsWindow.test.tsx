import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { ApiError } from '../../core/api/client';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { useAuthStore } from '../../core/stores/authStore';
import { confirmInApp } from '../../core/ui/confirm';
import { mountAsync } from '../../core/testing/mount';
import { useDirectMessageStore } from './directMessageStore';
import { useFriendsStore } from './friendsStore';
import { FriendsWindow } from './FriendsWindow';

vi.mock('../../core/api/catalogue', () => ({
  api: { friends: { list: vi.fn(), sendRequest: vi.fn(), acceptRequest: vi.fn(), remove: vi.fn() } },
}));
vi.mock('../../core/ui/confirm', () => ({ confirmInApp: vi.fn() }));

const friends = api.friends as unknown as Record<'list' | 'sendRequest' | 'acceptRequest' | 'remove', ReturnType<typeof vi.fn>>;
const LIST = {
  friends: [
    { id: 'u1', username: 'ana', avatarUrl: null, online: true, status: 'dnd' },
    { id: 'u3', username: 'cora', avatarUrl: null, online: false, status: 'online' },
  ],
  incoming: [{ friendshipId: 'f2', id: 'u2', username: 'bob', avatarUrl: null }],
  outgoing: [{ friendshipId: 'f4', id: 'u4', username: 'dani', avatarUrl: null }],
};

let host: HTMLDivElement;
let resolveList: (v: unknown) => void;
beforeEach(async () => {
  vi.resetAllMocks();
  useFriendsStore.getState().reset();
  useDirectMessageStore.getState().reset();
  useAuthStore.setState({ token: 'tok' });
  friends.list.mockImplementationOnce(() => new Promise((r) => (resolveList = r))).mockResolvedValue(LIST);
  ({ host } = await mountAsync(<FriendsWindow />));
});

const section = (name: string) => host.querySelector(`[data-section="${name}"]`);
const buttonIn = (el: Element | null, text: string) => [...el!.querySelectorAll('button')].find((b) => b.textContent === text || b.title === text)!;
const loadList = () => act(async () => resolveList(LIST));

it('shows "Cargando…" until the first load, then the requests, friends with their status and sent requests', async () => {
  expect(section('friends')!.textContent).toBe('Amigos — 0Cargando…');
  expect(section('incoming')).toBeNull();
  await loadList();
  expect(section('incoming')!.textContent).toBe('Solicitudes recibidasBbobAceptarRechazar');
  expect(section('outgoing')!.textContent).toBe('Solicitudes enviadasDdaniCancelar');
  expect(host.querySelector('[data-section="friends"] h4')!.textContent).toBe('Amigos — 2');
  expect([...section('friends')!.querySelectorAll('[data-friend-status]')].map((d) => d.getAttribute('data-friend-status'))).toEqual(['dnd', 'offline']);
});

it('shows the empty text when there are no friends', async () => {
  await act(async () => resolveList({ friends: [], incoming: [], outgoing: [] }));
  expect(section('friends')!.textContent).toBe('Amigos — 0Todavía no tienes amigos agregados. Busca a alguien por su nombre de usuario arriba.');
});

it.each([
  { name: 'Aceptar', where: 'incoming', call: 'acceptRequest', arg: 'f2' },
  { name: 'Rechazar', where: 'incoming', call: 'remove', arg: 'u2' },
  { name: 'Cancelar', where: 'outgoing', call: 'remove', arg: 'u4' },
] as const)('"$name" calls the service with $arg and reloads', async ({ name, where, call, arg }) => {
  await loadList();
  const before = friends.list.mock.calls.length;
  await act(async () => buttonIn(section(where), name).click());
  expect(friends[call]).toHaveBeenCalledWith(arg, 'tok');
  expect(friends.list.mock.calls.length).toBe(before + 1);
});

it.each([
  { answer: true, removed: true },
  { answer: false, removed: false },
])('removing a friend asks first (answer $answer)', async ({ answer, removed }) => {
  await loadList();
  vi.mocked(confirmInApp).mockResolvedValueOnce(answer);
  await act(async () => buttonIn(host.querySelector('[data-friend="ana"]'), 'Eliminar amigo').click());
  expect(confirmInApp).toHaveBeenCalledWith('¿Eliminar a ana de tus amigos?');
  expect(friends.remove).toHaveBeenCalledTimes(removed ? 1 : 0);
});

it('"DM" opens the direct-message window and carries the unread count; conversations show the last text', async () => {
  await loadList();
  await act(async () =>
    useDirectMessageStore.setState({
      unread: { u1: 4 },
      conversations: [
        { peerId: 'u1', username: '', avatarUrl: null, lastContent: 'nos vemos', lastAt: '', lastIsMine: true },
        { peerId: 'u9', username: 'eva', avatarUrl: null, lastContent: '', lastAt: '', lastIsMine: false },
      ],
    }),
  );
  const dm = buttonIn(host.querySelector('[data-friend="ana"]'), 'Mensaje directo');
  expect(dm.textContent).toBe('DM4');
  expect([...section('conversations')!.querySelectorAll('.conversation-last')].map((e) => e.textContent)).toEqual(['Tú: nos vemos', '…']);
  // A nameless entry (an own message to a new peer) shows the friend's name.
  expect([...section('conversations')!.querySelectorAll('.friend-name')].map((e) => e.textContent)).toEqual(['ana', 'eva']);
  await act(async () => dm.click());
  expect(useLayoutStore.getState().modules.find((m) => m.id === 'dm:u1')).toMatchObject({ type: 'dm', peerId: 'u1', peerName: 'ana' });
  await act(async () => host.querySelector<HTMLButtonElement>('[data-conversation="u9"]')!.click());
  expect(useLayoutStore.getState().modules.find((m) => m.id === 'dm:u9')).toMatchObject({ peerName: 'eva' });
});

it('the add form empties on success with "Solicitud enviada" and shows the service text on failure', async () => {
  await loadList();
  const input = host.querySelector<HTMLInputElement>('.friends-add input')!;
  expect(input.placeholder).toBe('Añadir por nombre de usuario…');
  expect(input.maxLength).toBe(64);
  const type = (value: string) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  friends.sendRequest.mockRejectedValueOnce(new ApiError('Usuario no encontrado', 404)).mockResolvedValueOnce(undefined);
  await act(async () => type('nadie'));
  await act(async () => host.querySelector('form')!.requestSubmit());
  expect(host.querySelector('.friends-add .err')!.textContent).toBe('Usuario no encontrado');
  expect(input.value).toBe('nadie');
  await act(async () => type('bob'));
  await act(async () => host.querySelector('form')!.requestSubmit());
  expect(friends.sendRequest).toHaveBeenLastCalledWith('bob', 'tok');
  expect(host.querySelector('.friends-add .ok')!.textContent).toBe('Solicitud enviada');
  expect(input.value).toBe('');
});
