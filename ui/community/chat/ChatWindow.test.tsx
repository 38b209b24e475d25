import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { ConfirmDialog } from '../../core/ui/confirm';
import { useChannelStore } from '../channels/channelStore';
import type { Channel } from '../../core/api/types';
import { readScope, useChatStore, useTypingStore } from './chatStore';
import { ChatWindow, DELETE_FAILED_TEXT, TIMEOUT_TEXT } from './ChatWindow';
import { msg } from './testing';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { registerChatListeners } from './realtime';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const channel = (over: Partial<Channel> = {}): Channel => ({ id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'o', my_role: 'member', is_owner: false, my_permissions: [], ...over });

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  vi.useFakeTimers();
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
  useChatStore.getState().reset();
  useTypingStore.getState().clear();
  useAuthStore.setState({ user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useChannelStore.setState({ channels: [channel()], selectedChannelId: 'c1' });
  useSettingsStore.setState({ chatTimeMode: 'always', chatShowAvatars: true, chatDensity: 'comfortable' });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  setSocket(null);
  vi.useRealTimers();
});

const render = (roomId: string | null = null) =>
  act(async () =>
    root.render(
      <>
        <ChatWindow channelId="c1" roomId={roomId} roomName="Alfa" />
        <ConfirmDialog />
      </>,
    ),
  );
const input = () => host.querySelector<HTMLTextAreaElement>('textarea')!;
const sendButton = () => host.querySelector<HTMLButtonElement>('button[type="submit"]')!;
const events = () => sock.emitted.map((e) => e.event);
const last = (event: string) => sock.emitted.filter((e) => e.event === event).at(-1)!;

async function type(value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(input(), value);
    input().dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const click = (el: Element) => act(async () => void (el as HTMLElement).click());
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

/** Opens the window with the scope already loaded, so only what the test does is emitted. */
async function openLoaded(messages = [msg('a', 1)], hasMore = false) {
  useChatStore.getState().setHistory('channel:c1', messages, hasMore);
  await render();
  sock.emitted.length = 0;
}

describe('opening and closing', () => {
  it('joins and asks for the first page, shows the states, and leaves on close', async () => {
    await render('r1');
    expect(sock.emitted.map((e) => [e.event, e.payload])).toEqual([
      ['chat:join', { channelId: 'c1', roomId: 'r1' }],
      ['chat:history', { channelId: 'c1', roomId: 'r1', limit: 50 }],
    ]);
    expect(host.textContent).toContain('💬 Chat de sala');
    expect(host.textContent).toContain('Chat · Escuadra');
    expect(host.querySelector('.chat-list')!.textContent).toBe('Cargando...');
    await act(async () => sock.emitted[1].ack!({ messages: [], hasMore: false }));
    expect(host.querySelector('.chat-list')!.textContent).toBe('Todavía no hay mensajes. Sé el primero.');
    await act(async () => root.unmount());
    expect(last('chat:leave').payload).toEqual({ channelId: 'c1', roomId: 'r1' });
    root = createRoot(host);
  });

  it('a loaded scope only re-joins; after a reconnection it re-joins and merges the newest page', async () => {
    await openLoaded([msg('a', 1), msg('b', 2)]);
    await act(async () => root.render(<></>));
    await render();
    expect(events()).toEqual(['chat:leave', 'chat:join']);
    sock.emitted.length = 0;
    await act(async () => sock.fire('connect'));
    expect(events()).toEqual(['chat:join', 'chat:history']);
    await act(async () => last('chat:history').ack!({ messages: [msg('b', 2), msg('c', 3)], hasMore: true }));
    expect([...host.querySelectorAll('[data-chat-message]')].map((e) => e.getAttribute('data-chat-message'))).toEqual(['a', 'b', 'c']);
  });
});

describe('sending', () => {
  it.each([
    ['accepted: the input empties', {}, '', null],
    ['refused: the reason shows and the text stays', { error: 'Vas muy rápido' }, 'hola', 'Vas muy rápido'],
  ])('%s', async (_l, answer, inputAfter, errorText) => {
    await openLoaded();
    await type('  hola  ');
    await type('hola');
    await click(sendButton());
    expect(sendButton().textContent).toBe('...');
    await click(sendButton()); // one send at a time
    expect(events()).toEqual(['chat:typing', 'chat:typing', 'chat:send']);
    expect(sock.emitted.map((e) => e.payload.typing)).toEqual([true, false, undefined]);
    expect(last('chat:send').payload).toEqual({ channelId: 'c1', roomId: null, content: 'hola' });
    await act(async () => last('chat:send').ack!(answer));
    expect(sendButton().textContent).toBe('Enviar');
    expect(input().value).toBe(inputAfter);
    expect(host.querySelector('.chat-error')?.textContent ?? null).toBe(errorText);
  });

  it('without an answer in 5 seconds shows the timeout text; a late answer changes nothing', async () => {
    await openLoaded();
    await type('hola');
    await click(sendButton());
    await wait(4999);
    expect(host.querySelector('.chat-error')).toBeNull();
    await wait(1);
    expect(host.querySelector('.chat-error')!.textContent).toBe(TIMEOUT_TEXT);
    expect(sendButton().textContent).toBe('Enviar');
    await act(async () => last('chat:send').ack!({}));
    expect(input().value).toBe('hola');
  });

  it('blank text is not sent; the input keeps at most 2,000 characters', async () => {
    await openLoaded();
    await type('   ');
    await act(async () => input().form!.requestSubmit());
    expect(events()).toEqual([]);
    expect(input().maxLength).toBe(2000);
    expect(input().placeholder).toBe('Escribe un mensaje...');
  });
});

describe('own typing', () => {
  const typingSent = () => sock.emitted.filter((e) => e.event === 'chat:typing').map((e) => e.payload.typing);

  it('true once while changes keep coming, false 3 seconds after the last one', async () => {
    await openLoaded();
    await type('h');
    await wait(2000);
    await type('ho');
    await wait(2999);
    expect(typingSent()).toEqual([true]);
    await wait(1);
    expect(typingSent()).toEqual([true, false]);
    await wait(10000);
    expect(typingSent()).toEqual([true, false]);
  });

  it.each([
    ['emptying the input', async () => type('  ')],
    ['leaving the input', async () => act(async () => input().dispatchEvent(new FocusEvent('focusout', { bubbles: true })))],
    ['closing the window', async () => act(async () => root.render(<></>))],
  ])('%s stops typing at once', async (_l, stop) => {
    await openLoaded();
    await type('hola');
    await stop();
    expect(typingSent()).toEqual([true, false]);
  });

  it('shows the others typing, never the own user', async () => {
    await openLoaded();
    await act(async () => {
      useTypingStore.getState().setTyping('channel:c1', 'me', 'Yo', true);
      useTypingStore.getState().setTyping('channel:c1', 'u2', 'Bea', true);
    });
    expect(host.querySelector('[data-chat-typing]')!.textContent).toBe('Bea está escribiendo…');
  });
});

describe('older messages', () => {
  it('asks for the page before the oldest shown, shows "Cargando..." meanwhile and puts it on top', async () => {
    await openLoaded([msg('c', 3)], true);
    const older = () => host.querySelector<HTMLButtonElement>('.chat-older');
    expect(older()!.textContent).toBe('Cargar mensajes anteriores');
    await click(older()!);
    expect(last('chat:history').payload).toEqual({ channelId: 'c1', roomId: null, limit: 50, before: msg('c', 3).createdAt });
    expect(older()!.textContent).toBe('Cargando...');
    await act(async () => last('chat:history').ack!({ messages: [msg('a', 1), msg('b', 2)], hasMore: false }));
    expect([...host.querySelectorAll('[data-chat-message]')].map((e) => e.getAttribute('data-chat-message'))).toEqual(['a', 'b', 'c']);
    expect(older()).toBeNull();
  });
});

describe('deleting', () => {
  it.each([
    ['a member: only the own messages', channel(), ['mine']],
    ['a role allowed to manage messages: every message', channel({ my_permissions: ['manage_messages'] }), ['mine', 'theirs']],
    ['an admin: every message', channel({ my_role: 'admin' }), ['mine', 'theirs']],
  ])('%s', async (_l, ch, deletable) => {
    useChannelStore.setState({ channels: [ch] });
    await openLoaded([msg('mine', 1, { userId: 'me' }), msg('theirs', 2)]);
    const withControl = [...host.querySelectorAll('[data-chat-message]')].filter((e) => e.querySelector('[title="Eliminar mensaje"]'));
    expect(withControl.map((e) => e.getAttribute('data-chat-message'))).toEqual(deletable);
  });

  it('asks first and sends the deletion only when confirmed', async () => {
    await openLoaded([msg('mine', 1, { userId: 'me' })]);
    const control = () => host.querySelector('[title="Eliminar mensaje"]')!;
    await click(control());
    await click([...host.querySelectorAll('.confirm button')].find((b) => b.textContent === 'Cancelar')!);
    expect(events()).toEqual([]);
    await click(control());
    expect(host.querySelector('.confirm')!.textContent).toContain('¿Eliminar este mensaje?');
    await click([...host.querySelectorAll('.confirm button')].find((b) => b.textContent === 'Eliminar')!);
    expect(sock.emitted.map((e) => [e.event, e.payload])).toEqual([['chat:delete', { messageId: 'mine' }]]);
    expect(readScope(useChatStore.getState().scopes, 'channel:c1').messages).toHaveLength(1); // gone only when the service says so
  });
});

describe('sending during an outage', () => {
  const unsentRows = () => [...host.querySelectorAll('[data-chat-unsent]')].map((e) => e.textContent);
  const button = (row: Element, label: string) => [...row.querySelectorAll('button')].find((b) => b.textContent === label)!;

  it('keeps the message in the list as not sent; a retry after the connection is back sends it and it goes', async () => {
    await openLoaded();
    sock.raw.connected = false;
    await type('¿hay alguien?');
    await click(sendButton());
    expect(events().filter((e) => e === 'chat:send')).toEqual([]);
    expect(input().value).toBe('');
    expect(unsentRows()).toEqual(['¿hay alguien?No enviadoReintentarDescartar']);
    const row = () => host.querySelector('[data-chat-unsent]')!;
    await click(button(row(), 'Reintentar')); // still down: stays as it was
    expect(unsentRows()).toEqual(['¿hay alguien?No enviadoReintentarDescartar']);
    sock.raw.connected = true;
    await click(button(row(), 'Reintentar'));
    expect(last('chat:send').payload).toEqual({ channelId: 'c1', roomId: null, content: '¿hay alguien?' });
    expect(unsentRows()).toEqual(['¿hay alguien?Enviando...ReintentarDescartar']);
    await act(async () => last('chat:send').ack!({ error: 'Vas muy rápido' }));
    expect(unsentRows()).toEqual(['¿hay alguien?No enviado: Vas muy rápidoReintentarDescartar']);
    await click(button(row(), 'Reintentar'));
    await act(async () => last('chat:send').ack!({}));
    expect(unsentRows()).toEqual([]);
  });

  it('a retry without an answer in 5 seconds is marked not sent again; discard drops the message', async () => {
    await openLoaded();
    sock.raw.connected = false;
    await type('uno');
    await click(sendButton());
    sock.raw.connected = true;
    await click(button(host.querySelector('[data-chat-unsent]')!, 'Reintentar'));
    await wait(5000);
    expect(unsentRows()).toEqual(['unoNo enviadoReintentarDescartar']);
    await click(button(host.querySelector('[data-chat-unsent]')!, 'Descartar'));
    expect(unsentRows()).toEqual([]);
    expect(useChatStore.getState().unsent).toEqual({});
  });
});

describe('a deletion that fails', () => {
  it.each<[string, () => unknown, () => Promise<unknown>, string]>([
    ['no connection', () => (sock.raw.connected = false), async () => undefined, DELETE_FAILED_TEXT],
    ['no answer in 5 seconds', () => undefined, () => wait(5000), DELETE_FAILED_TEXT],
    ['a refusal', () => undefined, () => act(async () => last('chat:delete').ack!({ error: 'No tenés permiso' })), `${DELETE_FAILED_TEXT}: No tenés permiso`],
  ])('%s says so', async (_l, before, after, text) => {
    await openLoaded([msg('mine', 1, { userId: 'me' })]);
    before();
    await click(host.querySelector('[title="Eliminar mensaje"]')!);
    await click([...host.querySelectorAll('.confirm button')].find((b) => b.textContent === 'Eliminar')!);
    await after();
    expect(host.querySelector('.chat-error')?.textContent ?? null).toBe(text);
    expect(readScope(useChatStore.getState().scopes, 'channel:c1').messages.map((m) => m.id)).toEqual(['mine']);
  });
});

describe('appearance', () => {
  const hover = (on: boolean) => act(async () => host.querySelector('[data-chat-message]')!.dispatchEvent(new MouseEvent(on ? 'mouseover' : 'mouseout', { bubbles: true })));
  const timeShown = () => !!host.querySelector('.chat-time');

  it.each([
    ['always', [true, true]],
    ['hover', [false, true]],
    ['never', [false, false]],
  ] as const)('time mode %s: shown without / with the pointer over the message', async (mode, expected) => {
    useSettingsStore.setState({ chatTimeMode: mode });
    await openLoaded();
    const before = timeShown();
    await hover(true);
    expect([before, timeShown()]).toEqual(expected);
  });

  it.each([
    ['comfortable', true, '32px'],
    ['compact', true, '24px'],
    ['comfortable', false, null],
  ] as const)('density %s with pictures %s: picture size %s', async (density, avatars, size) => {
    useSettingsStore.setState({ chatDensity: density, chatShowAvatars: avatars, chatFontSize: 17 });
    await openLoaded();
    expect(host.querySelector<HTMLElement>('.chat-pic')?.style.width ?? null).toBe(size);
    expect(host.querySelector<HTMLElement>('.chat-msg')!.style.fontSize).toBe('17px');
  });
});

describe('renames', () => {
  it('an open window shows the new name of a user on the messages already there', async () => {
    const off = registerChatListeners();
    attachRealtimeListeners(sock.socket);
    try {
      await openLoaded([msg('a', 1, { userId: 'u1', username: 'Ana' }), msg('b', 2, { userId: 'u2', username: 'Bea' }), msg('c', 3, { userId: 'u1', username: 'Ana' })]);
      const names = () => [...host.querySelectorAll('.chat-name')].map((e) => e.textContent);
      expect(names()).toEqual(['Ana', 'Bea', 'Ana']);
      await act(async () => sock.fire('room:user-updated', { userId: 'u1', username: 'Anabel', avatarUrl: null }));
      expect(names()).toEqual(['Anabel', 'Bea', 'Anabel']);
    } finally {
      off();
    }
  });
});

describe('following the bottom', () => {
  /** jsdom lays nothing out: the list reports a 1,000-pixel content in a 300-pixel view. */
  function layout(scrollTop: number) {
    const el = host.querySelector<HTMLElement>('[data-chat-list]')!;
    Object.defineProperty(el, 'scrollHeight', { configurable: true, value: 1000 });
    Object.defineProperty(el, 'clientHeight', { configurable: true, value: 300 });
    el.scrollTop = scrollTop;
    el.dispatchEvent(new Event('scroll'));
    return el;
  }
  const arrive = (id: string, minute: number) => act(async () => useChatStore.getState().appendMessage(msg(id, minute)));
  const unseen = () => host.querySelector('.chat-unseen')?.textContent ?? null;

  it.each([
    ['near the bottom: scrolls down with each new message', 650, [null, null], 1000],
    ['read further up: counts what arrives', 200, ['↓ 1 nuevo', '↓ 2 nuevos'], 200],
  ])('%s', async (_l, scrollTop, counts, finalTop) => {
    await openLoaded();
    const el = layout(scrollTop);
    await arrive('n1', 10);
    const first = unseen();
    await arrive('n2', 11);
    expect([first, unseen()]).toEqual(counts);
    expect(el.scrollTop).toBe(finalTop);
  });

  it('the count button scrolls down and goes; scrolling to the bottom resets it too', async () => {
    await openLoaded();
    const el = layout(100);
    await arrive('n1', 10);
    await click(host.querySelector('.chat-unseen')!);
    expect([el.scrollTop, unseen()]).toEqual([1000, null]);
    layout(100);
    await arrive('n2', 11);
    expect(unseen()).toBe('↓ 1 nuevo');
    await act(async () => void layout(640));
    expect(unseen()).toBeNull();
  });
});

describe('older messages keep the view in place', () => {
  it.each([
    ['a page arrives: the view moves down by what was added', { messages: [msg('a', 1)], hasMore: false }, 100 + 400],
    ['the page fails: the view stays', { error: 'x' }, 100],
  ])('%s', async (_l, answer, top) => {
    await openLoaded([msg('c', 3)], true);
    const el = host.querySelector<HTMLElement>('[data-chat-list]')!;
    let height = 600;
    Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => height });
    Object.defineProperty(el, 'clientHeight', { configurable: true, value: 300 });
    el.scrollTop = 100;
    el.dispatchEvent(new Event('scroll'));
    await click(host.querySelector('.chat-older')!);
    height = 'error' in answer ? 600 : 1000;
    await act(async () => last('chat:history').ack!(answer));
    expect(el.scrollTop).toBe(top);
    // A message arriving later, while reading further up, moves nothing.
    height += 100;
    await act(async () => useChatStore.getState().appendMessage(msg('z', 20)));
    expect(el.scrollTop).toBe(top);
  });
});
