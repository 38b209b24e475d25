import { describe, expect, it, vi } from 'vitest';
import { COLLAPSE_KEY, orderRooms } from './rooms';
import { nameColour } from '../../core/ui/avatar';
import type { Room } from '../../core/api/types';

const room = (id: string, parent: string | null = null, cmd = false): Room => ({
  id, channel_id: 'c', name: id, parent_id: parent, is_command: cmd, tactical_ship_id: null, tactical_view_mode: null,
});

describe('room order', () => {
  const rooms = [room('a'), room('a1', 'a'), room('b'), room('cmd', null, true), room('b1', 'b'), room('a2', 'a'), room('cmd1', 'cmd')];

  it('puts the command room first and children after their root in service order', () => {
    expect(orderRooms(rooms, {}).map((r) => r.room.id)).toEqual(['cmd', 'cmd1', 'a', 'a1', 'a2', 'b', 'b1']);
  });

  it('hides the children of a collapsed root but keeps its child count', () => {
    const rows = orderRooms(rooms, { a: true });
    expect(rows.map((r) => r.room.id)).toEqual(['cmd', 'cmd1', 'a', 'b', 'b1']);
    expect(rows.find((r) => r.room.id === 'a')!.childCount).toBe(2);
  });

  it('with no rooms gives no rows', () => {
    expect(orderRooms([], {})).toEqual([]);
  });
});

describe('name colours', () => {
  it.each([
    // Reference: h = h*31 + code (signed 32-bit), |h| % 10.
    ['a', 7],
    ['bob', 7],
    ['zefra', 6],
    ['comandante-supremo', 4],
    ['piloto_rojo', 6], // negative hash
    ['capitan_nemo', 0],
  ])('%s picks palette slot %i', (name, slot) => {
    let h = 0;
    for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) | 0;
    expect(Math.abs(h) % 10).toBe(slot);
    expect(nameColour(name)).toBe(['#f43f5e', '#f59e0b', '#10b981', '#06b6d4', '#8b5cf6', '#d946ef', '#0ea5e9', '#84cc16', '#f97316', '#14b8a6'][slot]);
  });

  it('wraps long names to a signed 32-bit value', () => {
    const long = 'x'.repeat(50);
    let h = 0;
    for (const ch of long) h = (h * 31 + ch.charCodeAt(0)) | 0;
    expect(['#f43f5e', '#f59e0b', '#10b981', '#06b6d4', '#8b5cf6', '#d946ef', '#0ea5e9', '#84cc16', '#f97316', '#14b8a6'].indexOf(nameColour(long))).toBe(Math.abs(h) % 10);
  });
});

describe('room name overrides', () => {
  it.each([
    ['a valid record', '{"r1":"Puente de mando"}', { r1: 'Puente de mando' }],
    ['unreadable JSON', '{oops', {}],
    ['a list', '["x"]', {}],
    ['missing', null, {}],
  ])('reads %s', async (_l, raw, expected) => {
    const { readRoomNames } = await import('./rooms');
    localStorage.clear();
    if (raw !== null) localStorage.setItem('zefra:channel-names', raw);
    expect(readRoomNames()).toEqual(expected);
  });
});

describe('collapsed rooms', () => {
  it.each([
    ['the current record', { state: { collapsed: { r1: true } }, version: 0 }],
    ['the older record without its wrapper', { collapsed: { r1: true } }],
  ])('restores %s and saves the current one on a toggle', async (_label, saved) => {
    localStorage.clear();
    localStorage.setItem(COLLAPSE_KEY, JSON.stringify(saved));
    vi.resetModules();
    const { useCollapseStore } = await import('./rooms');
    expect(useCollapseStore.getState().collapsed).toEqual({ r1: true });
    useCollapseStore.getState().toggle('r2');
    expect(localStorage.getItem(COLLAPSE_KEY)).toBe('{"state":{"collapsed":{"r1":true,"r2":true}},"version":0}');
  });
});
