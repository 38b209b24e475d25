import { act } from 'react';
import { beforeAll, expect, it } from 'vitest';
import { useRegistries } from '../../core/layout/registry';
import { useAuthStore } from '../../core/stores/authStore';
import { mount } from '../../core/testing/mount';
import { shipsOf, useFleetStore } from './fleetStore';
import { registerFleet } from './register';
import { ship } from './testing';

beforeAll(() => registerFleet());

it('another user\'s session starts without this one\'s fleets', () => {
  useAuthStore.setState({ token: 'tok', user: { id: 'u1', username: 'ana', avatarUrl: null } });
  const Session = useRegistries.getState().panels['fleet-session'].component;
  mount(<Session />);
  act(() => useFleetStore.getState().applyShipAdded('c1', ship('a')));
  act(() => useAuthStore.setState({ user: { id: 'u1', username: 'ana renamed', avatarUrl: null } }));
  expect(shipsOf(useFleetStore.getState(), 'c1')).toHaveLength(1);
  act(() => useAuthStore.setState({ user: { id: 'u2', username: 'bob', avatarUrl: null } }));
  expect(shipsOf(useFleetStore.getState(), 'c1')).toEqual([]);
});
