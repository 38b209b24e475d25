import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { renderHook } from '../../core/testing/hook';
import { shipsOf, useFleetStore } from './fleetStore';
import { ship, stubFetch } from './testing';
import { useFleetSync } from './use-fleet-sync';

let sock: ReturnType<typeof fakeSocket>;
beforeEach(() => {
  sock = fakeSocket();
  setSocket(sock.socket);
  useAuthStore.setState({ token: 'tok' });
  useFleetStore.getState().reset();
});
afterEach(() => {
  setSocket(null);
  vi.unstubAllGlobals();
});

it('an open view loads its fleet, loads it again on every reconnection, and stops when closed', async () => {
  let answer = [ship('a')];
  const calls = stubFetch(() => answer);
  const hook = renderHook<void, string>((channel) => useFleetSync(channel), 'c1');
  await act(async () => {});
  expect(shipsOf(useFleetStore.getState(), 'c1').map((s) => s.id)).toEqual(['a']);

  // What changed while the connection was down arrives with the next load.
  answer = [ship('a'), ship('b')];
  await act(async () => sock.fire('connect'));
  expect(shipsOf(useFleetStore.getState(), 'c1').map((s) => s.id)).toEqual(['a', 'b']);

  hook.rerender('c2');
  await act(async () => sock.fire('connect'));
  expect(calls.map((c) => c.path)).toEqual(['/api/fleet/c1', '/api/fleet/c1', '/api/fleet/c2', '/api/fleet/c2']);

  hook.unmount();
  await act(async () => sock.fire('connect'));
  expect(calls).toHaveLength(4);
});
