import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it } from 'vitest';
import { RoomListOnFirstUse } from './RoomListOnFirstUse';
import { useLayoutStore } from '../core/layout/layoutStore';
import { useFirstUseStore } from '../core/layout/firstUse';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it('opens the room list the first time a channel is open, and never again once closed', async () => {
  useFirstUseStore.setState({ done: {} });
  useLayoutStore.setState({ modules: [] });
  const show = async () => {
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(<RoomListOnFirstUse />));
    await act(async () => root.unmount());
  };
  await show();
  expect(useLayoutStore.getState().modules.map((m) => m.id)).toEqual(['voice-rooms']);
  expect(JSON.parse(localStorage.getItem('zefra-first-use')!).state.done).toEqual({ 'voice-rooms': true });
  useLayoutStore.getState().closeModule('voice-rooms');
  await show();
  expect(useLayoutStore.getState().modules).toEqual([]);
});
