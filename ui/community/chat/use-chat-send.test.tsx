import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { renderHook } from '../../core/testing/hook';
import { confirmInApp } from '../../core/ui/confirm';
import { useChatStore, type ChatTarget } from './chatStore';
import { msg } from './testing';
import { DELETE_FAILED_TEXT, TIMEOUT_TEXT, useChatSend } from './use-chat-send';

vi.mock('../../core/ui/confirm', () => ({ confirmInApp: vi.fn() }));
const confirm = vi.mocked(confirmInApp);

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
const CHANNEL: ChatTarget = { channelId: 'c1', roomId: null };
const ROOM: ChatTarget = { channelId: 'c1', roomId: 'r1' };
const events = () => sock.emitted.map((e) => e.event);
const last = (event: string) => sock.emitted.filter((e) => e.event === event).at(-1)!;
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
  useChatStore.getState().reset();
  confirm.mockReset();
});
afterEach(() => {
  setSocket(null);
  vi.useRealTimers();
});

function typed(value: string, target = CHANNEL) {
  const hook = renderHook((t: ChatTarget) => useChatSend(t), target);
  act(() => hook.result.change(value));
  return hook;
}
/** Starts a send and returns its promise once the request is out. */
function sending(hook: ReturnType<typeof typed>) {
  let done!: Promise<void>;
  act(() => void (done = hook.result.send()));
  return done;
}

describe('sending', () => {
  it.each([
    ['accepted: the text empties', {}, '', null],
    ['refused: the reason and the text stay', { error: 'Vas muy rápido' }, ' hola ', 'Vas muy rápido'],
  ])('%s', async (_l, answer, textAfter, error) => {
    const hook = typed(' hola ');
    const done = sending(hook);
    expect(hook.result.sending).toBe(true);
    await act(() => hook.result.send()); // one at a time
    expect(events()).toEqual(['chat:typing', 'chat:typing', 'chat:send']);
    expect(sock.emitted.map((e) => e.payload.typing)).toEqual([true, false, undefined]);
    expect(last('chat:send').payload).toEqual({ ...CHANNEL, content: 'hola' });
    await act(async () => {
      last('chat:send').ack!(answer);
      await done;
    });
    expect([hook.result.sending, hook.result.text, hook.result.error]).toEqual([false, textAfter, error]);
  });

  it('no answer within the guard: the time-out text, and a late answer changes nothing', async () => {
    const hook = typed('hola');
    sending(hook);
    await wait(4999);
    expect(hook.result.error).toBeNull();
    await wait(1);
    expect([hook.result.sending, hook.result.error]).toEqual([false, TIMEOUT_TEXT]);
    await act(async () => last('chat:send').ack!({}));
    expect([hook.result.text, hook.result.error]).toEqual(['hola', TIMEOUT_TEXT]);
  });

  it('without a connection the message is kept as not sent and the input empties', async () => {
    sock.raw.connected = false;
    const hook = typed('¿hay alguien?');
    await act(() => hook.result.send());
    expect(events()).not.toContain('chat:send');
    expect(useChatStore.getState().unsent['channel:c1'].map((u) => u.content)).toEqual(['¿hay alguien?']);
    expect([hook.result.sending, hook.result.text]).toEqual([false, '']);
  });

  it('blank text is not sent', async () => {
    const hook = typed('   ');
    await act(() => hook.result.send());
    expect(events()).toEqual([]);
    expect(hook.result.sending).toBe(false);
  });

  it('another scope drops the pending send: its answer and its guard no longer count', async () => {
    const hook = typed('hola');
    sending(hook);
    hook.rerender(ROOM);
    expect(hook.result.sending).toBe(false);
    await act(async () => last('chat:send').ack!({ error: 'tarde' }));
    await wait(5000);
    expect(hook.result.error).toBeNull();
  });
});

describe('typing', () => {
  const typingSent = () => sock.emitted.filter((e) => e.event === 'chat:typing').map((e) => e.payload.typing);
  it.each([
    ['leaving the input', (h: ReturnType<typeof typed>) => act(() => h.result.blur())],
    ['closing', (h: ReturnType<typeof typed>) => h.unmount()],
    ['another scope', (h: ReturnType<typeof typed>) => h.rerender(ROOM)],
  ])('%s stops typing at once', (_l, stop) => {
    const hook = typed('hola');
    stop(hook);
    expect(typingSent()).toEqual([true, false]);
    expect(last('chat:typing').payload).toMatchObject(CHANNEL);
  });
});

describe('deleting', () => {
  it.each<[string, boolean, (() => void) | null, string | null]>([
    ['not confirmed: nothing is asked', false, null, null],
    ['accepted', true, () => last('chat:delete').ack!({}), null],
    ['refused', true, () => last('chat:delete').ack!({ error: 'No tenés permiso' }), `${DELETE_FAILED_TEXT}: No tenés permiso`],
    ['no answer', true, () => vi.advanceTimersByTime(5000), DELETE_FAILED_TEXT],
  ])('%s', async (_l, confirmed, answer, error) => {
    confirm.mockResolvedValue(confirmed);
    const hook = renderHook(() => useChatSend(CHANNEL));
    let done!: Promise<void>;
    await act(async () => void (done = hook.result.remove(msg('m', 1))));
    expect(confirm).toHaveBeenCalledWith('¿Eliminar este mensaje?', 'Eliminar');
    expect(events()).toEqual(confirmed ? ['chat:delete'] : []);
    await act(async () => {
      answer?.();
      await done;
    });
    expect(hook.result.error).toBe(error);
  });
});
