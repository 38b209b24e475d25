import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProfileScreen } from './ProfileScreen';
import { useAuthStore } from '../stores/authStore';
import { setSocket } from '../realtime/socket';
import type { Socket } from 'socket.io-client';
import { mount, settle, type Mounted } from '../testing/mount';

const user = { id: 'u1', username: 'ana', avatarUrl: null };
let view: Mounted;
let el: HTMLDivElement;
let calls: { url: string; body?: string }[];
let answer: () => Response;
let emitted: unknown[][];

beforeEach(() => {
  localStorage.clear();
  calls = [];
  emitted = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, body: init.body as string });
    return answer();
  });
  setSocket({ connected: true, emit: (...a: unknown[]) => emitted.push(a) } as unknown as Socket);
  useAuthStore.setState({ token: 'tok', user });
  view = mount(<ProfileScreen />);
  el = view.host;
});
afterEach(() => {
  view.unmount();
  setSocket(null);
  vi.unstubAllGlobals();
});

const save = () => Array.from(el.querySelectorAll('button')).find((b) => b.textContent === 'Guardar cambios')!;
const nameInput = () => el.querySelector<HTMLInputElement>('input[aria-label="Nombre de usuario"]')!;
function type(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(nameInput(), value);
    nameInput().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('profile screen', () => {
  it('saving without a change sends nothing and confirms', async () => {
    type(' ana ');
    act(() => save().click());
    await settle();
    expect(calls).toHaveLength(0);
    expect(el.textContent).toContain('Actualizado');
  });

  it('sends only the changed name, tells the room and takes a new token', async () => {
    answer = () => new Response(JSON.stringify({ user: { ...user, username: 'anabel' }, token: 'tok2' }));
    type('  anabel ');
    act(() => save().click());
    await settle();
    expect(calls).toHaveLength(1);
    expect(JSON.parse(calls[0].body!)).toEqual({ username: 'anabel' });
    expect(emitted).toEqual([['user:profile-updated', { newUsername: 'anabel', avatarUrl: null }]]);
    expect(useAuthStore.getState()).toMatchObject({ token: 'tok2', user: { username: 'anabel' } });
    expect(localStorage.getItem('zefra-auth-token-web')).toBe('tok2');
  });

  it('shows the service error text, or the generic one of an error answer without text', async () => {
    answer = () => new Response(JSON.stringify({ error: 'Ese nombre de usuario ya existe' }), { status: 409 });
    type('bob');
    act(() => save().click());
    await settle();
    expect(el.querySelector('.err')?.textContent).toBe('Ese nombre de usuario ya existe');
    answer = () => new Response('{}', { status: 500 });
    act(() => save().click());
    await settle();
    expect(el.querySelector('.err')?.textContent).toBe('Request failed');
  });

  it('shows its own text when the service cannot be reached', async () => {
    answer = () => {
      throw new TypeError('Failed to fetch');
    };
    type('bob');
    act(() => save().click());
    await settle();
    expect(el.querySelector('.err')?.textContent).toBe('Error al guardar');
  });

  it('refuses names shorter than 3 characters', () => {
    type('ab');
    expect(save().disabled).toBe(true);
  });
});
