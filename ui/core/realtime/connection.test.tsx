import { act } from 'react';
import { describe, expect, it } from 'vitest';
import type { Socket } from 'socket.io-client';
import { followConnection, useConnectionStore, type ConnectionState } from './connection';
import { ConnectionNotice } from './ConnectionNotice';
import { mount } from '../testing/mount';

function fakeSocket() {
  const handlers: Record<string, ((...a: unknown[]) => void)[]> = {};
  const socket = { on: (e: string, fn: (...a: unknown[]) => void) => ((handlers[e] ??= []).push(fn), socket) };
  return { socket: socket as unknown as Socket, fire: (e: string, ...a: unknown[]) => handlers[e]?.forEach((h) => h(...a)) };
}

describe('connection state', () => {
  it.each<[string, [string, ...unknown[]][], ConnectionState]>([
    ['a new socket', [], 'connecting'],
    ['connected', [['connect']], 'up'],
    ['the service went away', [['connect'], ['disconnect', 'transport close']], 'down'],
    ['the service never answered', [['connect_error', new Error('xhr poll error')]], 'down'],
    ['closed on purpose', [['connect'], ['disconnect', 'io client disconnect']], 'up'],
    ['back after a loss', [['connect'], ['disconnect', 'ping timeout'], ['connect']], 'up'],
  ])('%s', (_label, events, expected) => {
    const s = fakeSocket();
    followConnection(s.socket);
    for (const [e, ...args] of events) s.fire(e, ...args);
    expect(useConnectionStore.getState().state).toBe(expected);
  });

  it('shows a notice and marks the page while the connection is down', async () => {
    const { host, renderAsync, unmount } = mount();
    useConnectionStore.setState({ state: 'up' });
    await renderAsync(<ConnectionNotice />);
    expect(host.querySelector('.connection-notice')).toBeNull();
    await act(async () => useConnectionStore.setState({ state: 'down' }));
    expect(host.querySelector('.connection-notice')?.textContent).toContain('Reconectando');
    expect(document.documentElement.hasAttribute('data-connection-down')).toBe(true);
    await act(async () => useConnectionStore.setState({ state: 'up' }));
    expect(document.documentElement.hasAttribute('data-connection-down')).toBe(false);
    unmount();
  });
});
