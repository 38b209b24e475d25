import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import type { Member } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';
import { mount, settle, type Mounted } from '../../core/testing/mount';
import { AvailabilityGrid } from './AvailabilityGrid';
import { useAvailabilityStore } from './availabilityStore';
import { button } from './testing';
import type { LoadState } from './use-calendar-join';

const LOADED: LoadState = { loading: false, loaded: true, error: null };
const members: Member[] = [
  { id: 'me', username: 'Yo', avatarUrl: null, role: 'member' },
  { id: 'ana', username: 'Ana', avatarUrl: null, role: 'member' },
  { id: 'bob', username: 'Bob', avatarUrl: null, role: 'admin' },
];
const NOW = new Date(2026, 4, 13, 21, 0).getTime(); // a Wednesday
const B = (startMin: number, endMin: number) => ({ startMin, endMin });

let view: Mounted;
let setDay: ReturnType<typeof vi.fn>;
let created: Date[];

const row = (day: number) => view.q(`[data-calendar-day-row="${day}"]`)!;
const paintCell = (day: number, slot: number) => row(day).querySelector(`[data-calendar-paint="${slot}"]`)!;
const fire = (el: Element | Window, type: string, init: MouseEventInit = {}) => act(() => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, ...init })));
const lines = (day: number) => [...row(day).querySelectorAll('[data-calendar-line]')].map((l) => l.getAttribute('data-calendar-line'));
const bars = (day: number, line: string) => [...row(day).querySelectorAll(`[data-calendar-line="${line}"] [data-calendar-bar]`)].map((b) => b.getAttribute('data-calendar-bar'));

function render(state: LoadState = LOADED) {
  view = mount(<AvailabilityGrid channelId="c1" userId="me" members={members} state={state} now={NOW} onCreateAt={(at) => created.push(at)} reloadMembers={() => {}} />);
}
const startEditing = () => act(() => button(view.host, 'Editar mi disponibilidad')!.click());

beforeEach(() => {
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useAvailabilityStore.getState().reset();
  useAvailabilityStore.getState().hydrate('c1', [
    { userId: 'bob', dayOfWeek: 0, startMin: 600, endMin: 660 },
    { userId: 'ana', dayOfWeek: 0, startMin: 630, endMin: 720 },
    { userId: 'me', dayOfWeek: 0, startMin: 0, endMin: 60 },
  ]);
  created = [];
  setDay = vi.spyOn(api.availability, 'setDay').mockResolvedValue(undefined) as never;
});
afterEach(() => vi.restoreAllMocks());

describe('the availability grid', () => {
  it.each([
    ['loading', { loading: true, loaded: false, error: null }, 'Cargando disponibilidad…'],
    ['failed', { loading: false, loaded: false, error: 'No se pudo cargar la disponibilidad' }, 'No se pudo cargar la disponibilidad'],
  ])('%s', (_l, state, text) => {
    render(state);
    expect(view.host.textContent).toBe(text);
  });

  it('a row per day, 48 slots of 14 px, hour labels, the own line first with dashed bars, others by name, hue colours', () => {
    render();
    expect([...view.qa('.calendar-day-name')].map((d) => d.textContent)).toEqual(['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom']);
    expect([...view.qa('.calendar-hours span')].map((h) => h.textContent)).toEqual(Array.from({ length: 24 }, (_, h) => String(h).padStart(2, '0')));
    expect(row(0).querySelectorAll('[data-calendar-slot]')).toHaveLength(48);
    expect(lines(0)).toEqual(['own', 'ana', 'bob']);
    expect(lines(1)).toEqual([]);
    const ana = row(0).querySelector<HTMLElement>('[data-calendar-line="ana"] .calendar-bar')!;
    expect([ana.style.left, ana.style.width, ana.querySelector('.calendar-bar-name')!.textContent]).toEqual(['294px', '42px', 'Ana']);
    // "Ana": ((65 × 31 + 110) × 31 + 97) mod 360 = 92.
    expect([ana.style.borderColor, ana.style.background]).toEqual(['rgb(148, 224, 82)', 'rgba(110, 189, 40, 0.55)']);
    expect(row(0).querySelector('[data-calendar-line="own"] .calendar-bar')!.classList.contains('own')).toBe(true);
    expect(ana.classList.contains('own')).toBe(false);
  });

  it('hovering a slot shows who is available there and offers to create an event at its next occurrence', () => {
    render();
    fire(row(0).querySelector('[data-calendar-slot="21"]')!, 'mouseover');
    const card = view.q('.calendar-hover')!;
    expect(card.querySelector('.calendar-hover-when')!.textContent).toBe('Lun · 10:30–11:00');
    expect([...card.querySelectorAll('.calendar-hover-person')].map((p) => p.lastChild!.textContent)).toEqual(['Bob', 'Ana']);
    expect(card.textContent).toContain('2 disponibles');
    fire(row(0).querySelector('[data-calendar-slot="0"]')!, 'mouseover');
    expect(view.q('.calendar-hover')!.textContent).toContain('1 disponible');
    act(() => button(view.host, '+ Crear evento aquí')!.click());
    expect(created).toEqual([new Date(2026, 4, 18, 0, 0)]);
    // Today's slot whose time has passed: the same day next week.
    fire(row(2).querySelector('[data-calendar-slot="40"]')!, 'click');
    expect(created[1]).toEqual(new Date(2026, 4, 20, 20, 0));
  });

  it('painting Monday 10:00–12:00 and 13:00–13:30 saves the whole day as two blocks, own blocks kept', async () => {
    render();
    startEditing();
    expect(view.q('.calendar-hint')!.textContent).toBe('Editando tu disponibilidad · Click-drag para pintar slots');
    fire(paintCell(0, 20), 'pointerdown', { button: 0 });
    for (const s of [21, 22, 23]) fire(paintCell(0, s), 'pointerover');
    fire(paintCell(0, 23), 'pointerup');
    fire(paintCell(0, 26), 'pointerdown', { button: 0 });
    fire(paintCell(0, 26), 'pointerup');
    await settle();
    expect(setDay.mock.calls.map((c) => c.slice(0, 3))).toEqual([
      ['c1', 0, [B(0, 60), B(600, 720)]],
      ['c1', 0, [B(0, 60), B(600, 720), B(780, 810)]],
    ]);
    expect(bars(0, 'own')).toEqual(['0-60', '600-720', '780-810']);
  });

  it('the first slot chooses removing; removing every slot sends an empty list and the own line goes once editing ends', async () => {
    render();
    startEditing();
    fire(paintCell(0, 0), 'pointerdown', { button: 0 });
    fire(paintCell(0, 1), 'pointerover');
    fire(paintCell(0, 2), 'pointerover');
    fire(document.body, 'pointerup');
    await settle();
    expect(setDay.mock.calls.map((c) => c.slice(0, 3))).toEqual([['c1', 0, []]]);
    expect(useAvailabilityStore.getState().byChannel.c1[0].me).toBeUndefined();
    act(() => button(view.host, 'Listo')!.click());
    expect(lines(0)).toEqual(['ana', 'bob']);
  });

  it.each([
    ['released outside the grid', () => fire(document.body, 'pointerup')],
    ['released outside the window', () => fire(window, 'pointerup')],
    ['the window lost the focus', () => act(() => void window.dispatchEvent(new Event('blur')))],
    ['the pointer was cancelled', () => fire(document.body, 'pointercancel')],
  ])('a stroke ends when %s: saved once, and moving over slots afterwards paints nothing', async (_l, release) => {
    render();
    startEditing();
    fire(paintCell(3, 10), 'pointerdown', { button: 0 });
    fire(paintCell(3, 11), 'pointerover');
    release();
    fire(paintCell(3, 12), 'pointerover');
    fire(paintCell(3, 13), 'pointerover');
    fire(document.body, 'pointerup');
    await settle();
    expect(setDay.mock.calls.map((c) => c.slice(0, 3))).toEqual([['c1', 3, [B(300, 360)]]]);
    expect(bars(3, 'own')).toEqual(['300-360']);
  });

  it('a stroke stays in its day and only the left button paints', async () => {
    render();
    startEditing();
    fire(paintCell(4, 10), 'pointerdown', { button: 2 });
    fire(document.body, 'pointerup');
    fire(paintCell(4, 10), 'pointerdown', { button: 0 });
    fire(paintCell(5, 11), 'pointerover');
    fire(document.body, 'pointerup');
    await settle();
    expect(setDay.mock.calls.map((c) => c.slice(0, 3))).toEqual([['c1', 4, [B(300, 330)]]]);
  });

  it('while viewing, the own line cannot be painted', () => {
    render();
    expect(row(0).querySelector('[data-calendar-paint]')).toBeNull();
  });
});
