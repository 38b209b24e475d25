import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { modulesToCloseOnSwitch, useRegistries } from '../../core/layout/registry';
import { mount, type Mounted } from '../../core/testing/mount';
import { useChannelStore } from '../../community/channels/channelStore';
import { FleetPicker, useFleetPicker } from './FleetPicker';
import { registerBoards } from './register';

const dock = () => useRegistries.getState().dock.fleet.build();
const open = () => useLayoutStore.getState().modules.map((m) => [m.id, m.type, m.title, m.channelId]);

let view: Mounted;
beforeAll(() => registerBoards());
beforeEach(() => {
  useLayoutStore.setState({ modules: [] });
  useChannelStore.setState({
    channels: [{ id: 'c1', name: 'Ala', image_url: null, invite_code: 'x', owner_id: 'o', my_role: 'member', is_owner: false }],
    selectedChannelId: 'c1',
    rooms: [],
  });
  view = mount();
});
afterEach(() => useFleetPicker.setState({ at: null }));

describe('the board types', () => {
  it('have their titles and sizes and stay open on a channel switch', () => {
    const { modules, dock: entries } = useRegistries.getState();
    expect(['tactical-fleet', 'tactical-ops', 'squadron'].map((t) => [modules[t].title, modules[t].defaultSize])).toEqual([
      ['Tactical Fleet', { width: 1000, height: 640 }],
      ['VU-Durozodu Div', { width: 900, height: 540 }],
      ['Escuadrón', { width: 840, height: 520 }],
    ]);
    const windows = ['tactical-fleet', 'tactical-ops', 'squadron'].map((type) => ({ id: `${type}:c1`, type, channelId: 'c1' }));
    expect(modulesToCloseOnSwitch(windows as never, 'c2')).toEqual([]);
    expect([entries.fleet.label, entries.fleet.order]).toEqual(['Flota', 30]);
  });
});

describe('the "Flota" dock entry', () => {
  it('toggles the channel\'s Tactical Fleet, is active while a board of the channel is open, and is off without a channel', () => {
    expect(dock()).toMatchObject({ enabled: true, active: 'inactive' });
    dock().onClick();
    expect(open()).toEqual([['tactical-fleet:c1', 'tactical-fleet', 'Tactical Fleet', 'c1']]);
    expect(dock().active).toBe('group');
    dock().onClick();
    expect(open()).toEqual([]);

    useLayoutStore.getState().openModule({ id: 'squadron:c1', type: 'squadron', title: 'Escuadrón', channelId: 'c1' });
    expect(dock().active).toBe('group');
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(dock().active).toBe('inactive');
    useChannelStore.setState({ selectedChannelId: null });
    expect(dock()).toMatchObject({ enabled: false, active: 'inactive' });
  });

  it('right click opens the picker of the three views, which opens, focuses and closes them', async () => {
    const items = () => view.qa('[role="menuitem"]');
    const item = (label: string) => items().find((b) => b.textContent!.startsWith(label))!;
    await view.renderAsync(<FleetPicker />);
    expect(view.host.textContent).toBe('');
    await act(async () => dock().onAltClick!({ x: 10, y: 700 }));
    expect(view.q('.chat-picker-title')!.textContent).toBe('Flota · Ala');
    expect(items().map((b) => b.textContent)).toEqual(['Tactical Fleet', 'VU-Durozodu Div', 'Escuadrón']);

    await act(async () => item('VU-Durozodu Div').click());
    expect(open()).toEqual([['tactical-ops:c1', 'tactical-ops', 'VU-Durozodu Div', 'c1']]);
    expect(view.host.textContent).toBe('');

    await act(async () => dock().onAltClick!({ x: 10, y: 700 }));
    expect(items().map((b) => b.textContent)).toEqual(['Tactical Fleet', 'VU-Durozodu Divabierto', 'Escuadrón']);
    await act(async () => item('Escuadrón').click());
    expect(open().map((m) => m[0])).toEqual(['tactical-ops:c1', 'squadron:c1']);

    await act(async () => dock().onAltClick!({ x: 10, y: 700 }));
    await act(async () => void item('VU-Durozodu Div').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true })));
    expect(open().map((m) => m[0])).toEqual(['squadron:c1']);
    await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(view.host.textContent).toBe('');
  });
});
