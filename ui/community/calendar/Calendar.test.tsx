import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import type { Channel, Member, Room } from '../../core/api/types';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { setSocket } from '../../core/realtime/socket';
import { useAuthStore } from '../../core/stores/authStore';
import { ConfirmDialog } from '../../core/ui/confirm';
import { mountAsync, settle, type Mounted } from '../../core/testing/mount';
import { useChannelStore } from '../channels/channelStore';
import { useAvailabilityStore } from './availabilityStore';
import { Calendar } from './Calendar';
import { useEventStore } from './eventStore';
import { useCalendarMembers } from './memberStore';
import { registerCalendarListeners } from './realtime';
import type { CalendarEvent } from './records';
import { button, event, rsvp } from './testing';

const NOW = new Date(2026, 4, 13, 21, 0); // Wednesday 13 May 2026
const min = (n: number) => new Date(NOW.getTime() + n * 60_000);
const channel: Channel = { id: 'c1', name: 'Escuadra', image_url: null, invite_code: 'x', owner_id: 'boss', my_role: 'member', is_owner: false };
const room: Room = { id: 'r1', channel_id: 'c1', name: 'Hangar', parent_id: null, is_command: false, tactical_ship_id: null, tactical_view_mode: null };
const member = (id: string, role: Member['role'] = 'member'): Member => ({ id, username: id.toUpperCase(), avatarUrl: null, role });

let view: Mounted;
let sock: ReturnType<typeof fakeSocket>;
let off: () => void;
let events: CalendarEvent[];
let members: Member[];

const tab = (name: string) => [...view.qa('[role="tab"]')].find((t) => t.textContent!.startsWith(name))!;
const click = (el: Element | null) => act(async () => void (el as HTMLElement).click());
const card = (id: string) => view.q(`[data-calendar-event="${id}"]`)!;
const section = (name: string) => [...view.qa(`[data-calendar-section="${name}"] [data-calendar-event]`)].map((c) => c.getAttribute('data-calendar-event'));

async function open() {
  view = await mountAsync(
    <>
      <Calendar channelId="c1" />
      <ConfirmDialog />
    </>,
  );
  await settle();
}
const showEvents = () => click(tab('Eventos'));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  useChannelStore.setState({ channels: [channel], selectedChannelId: 'c1', rooms: [room] });
  useEventStore.getState().reset();
  useAvailabilityStore.getState().reset();
  useCalendarMembers.getState().reset();
  sock = fakeSocket({ answers: { 'event:join': { ok: true } } });
  setSocket(sock.socket);
  off = registerCalendarListeners();
  events = [];
  members = [member('me'), member('ana')];
  vi.spyOn(api.events, 'list').mockImplementation(async () => ({ events, rsvps: [] }));
  vi.spyOn(api.availability, 'list').mockResolvedValue({ blocks: [] });
  vi.spyOn(api.channels, 'members').mockImplementation(async () => members);
});
afterEach(() => {
  off();
  setSocket(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the calendar window', () => {
  it('opens on "Disponibilidad"; "Eventos" carries the count and shows the list first', async () => {
    events = [event('a', min(60)), event('b', min(120))];
    await open();
    expect(tab('Disponibilidad').getAttribute('aria-selected')).toBe('true');
    expect(tab('Eventos').textContent).toBe('Eventos 2');
    expect(view.q('.calendar-grid')).not.toBeNull();
    await showEvents();
    expect(button(view.host, 'Lista')!.getAttribute('aria-pressed')).toBe('true');
    expect(button(view.host, '+ Nuevo evento')).not.toBeNull();
    expect(section('upcoming')).toEqual(['a', 'b']);
  });

  it('with no events: the two empty lines', async () => {
    await open();
    await showEvents();
    expect(view.q('.calendar-empty')!.textContent).toBe('Todavía no hay eventos.Creá uno para coordinar la próxima sesión.');
  });

  it('sections at a minute either side: started a minute ago is live with its time left, ended a minute ago is past; the clock moves every 30 s', async () => {
    events = [
      event('ended', min(-61), { duration_min: 60 }),
      event('live', min(-1), { duration_min: 60, room_id: 'r1' }),
      event('older', min(-600), { duration_min: 30 }),
      event('ending', min(-29), { duration_min: 30 }),
      event('soon', min(1), { duration_min: 90 }),
    ];
    await open();
    await showEvents();
    expect([section('live'), section('upcoming'), section('past')]).toEqual([['ending', 'live'], ['soon'], ['ended', 'older']]);
    expect(view.qa('.calendar-section h4').map((h) => h.textContent)).toEqual(['AHORA', 'Próximos', 'Pasados']);
    expect(card('live').querySelector('.calendar-card-when')!.textContent).toBe('En curso · 59 min restantes · Hangar');
    expect(card('soon').querySelector('.calendar-card-when')!.textContent).toBe('Hoy · 21:01 · 1.5h');
    expect(card('ended').querySelector('.calendar-card-when')!.textContent).toBe('mié, 13 may · 19:59 · 1h');
    await act(async () => void vi.advanceTimersByTime(30_000));
    expect([section('live'), section('upcoming')]).toEqual([['ending', 'live'], ['soon']]);
    await act(async () => void vi.advanceTimersByTime(30_000));
    expect([section('live'), section('upcoming'), section('past')]).toEqual([['live', 'soon'], [], ['ending', 'ended', 'older']]);
    expect(card('live').querySelector('.calendar-card-when')!.textContent).toBe('En curso · 58 min restantes · Hangar');
  });

  it('"event:created" for another channel is filed there and not shown here; for this one it shows', async () => {
    events = [event('a', min(60))];
    await open();
    await showEvents();
    await act(async () => sock.fire('event:created', { event: event('x', min(30), { channel_id: 'c2' }), rsvps: [] }));
    expect([section('upcoming'), tab('Eventos').textContent]).toEqual([['a'], 'Eventos 1']);
    expect(useEventStore.getState().getChannelEvents('c2').map((e) => e.id)).toEqual(['x']);
    await act(async () => sock.fire('event:created', { event: event('y', min(30)), rsvps: [rsvp('y', 'ana')] }));
    expect([section('upcoming'), tab('Eventos').textContent, card('y').querySelector('.calendar-going')!.textContent]).toEqual([['y', 'a'], 'Eventos 2', '1 va']);
  });

  it.each<[string, Partial<CalendarEvent>, Member[], Partial<Channel>, boolean]>([
    ['the creator', { creator_id: 'me' }, [member('me')], {}, true],
    ['another member', {}, [member('me')], {}, false],
    ['an admin by the member list', {}, [member('me', 'admin')], {}, true],
    ['a holder of manage_events', {}, [member('me')], { my_permissions: ['manage_events'] }, true],
    ['a member whose member list failed to load', {}, [], {}, false],
  ])('"Editar" and "Eliminar" for %s', async (_l, over, list, ch, shown) => {
    members = list;
    useChannelStore.setState({ channels: [{ ...channel, ...ch }] });
    events = [event('a', min(60), over)];
    await open();
    await showEvents();
    expect([!!button(card('a'), 'Editar'), !!button(card('a'), 'Eliminar')]).toEqual([shown, shown]);
  });

  it('"Editar" opens the form with the event; "Cancelar" goes back to the list', async () => {
    events = [event('a', new Date(2026, 4, 14, 18, 30), { creator_id: 'me', title: 'Op' })];
    await open();
    await showEvents();
    await click(button(card('a'), 'Editar'));
    expect(view.q('.calendar-form h3')!.textContent).toBe('Editar evento');
    expect(view.q<HTMLInputElement>('[aria-label="Título del evento"]')!.value).toBe('Op');
    await click(button(view.host, 'Cancelar'));
    expect(section('upcoming')).toEqual(['a']);
  });

  it('"Eliminar" asks first; the event goes only when the service announces it', async () => {
    const del = vi.spyOn(api.events, 'delete').mockResolvedValue(undefined);
    events = [event('a', min(60), { creator_id: 'me' })];
    await open();
    await showEvents();
    await click(button(card('a'), 'Eliminar'));
    expect(view.q('[role="alertdialog"] p')!.textContent).toBe('¿Eliminar este evento?');
    await click(button(view.q('[role="alertdialog"]')!, 'Cancelar'));
    expect(del).not.toHaveBeenCalled();
    await click(button(card('a'), 'Eliminar'));
    await click(button(view.q('[role="alertdialog"]')!, 'Eliminar'));
    await settle();
    expect(del.mock.calls[0][0]).toBe('a');
    expect(section('upcoming')).toEqual(['a']);
    await act(async () => sock.fire('event:deleted', { eventId: 'a', channelId: 'c1' }));
    expect(view.q('.calendar-empty')).not.toBeNull();
  });

  it('a refused delete says so on the card', async () => {
    vi.spyOn(api.events, 'delete').mockRejectedValue(new TypeError('Failed to fetch'));
    events = [event('a', min(60), { creator_id: 'me' })];
    await open();
    await showEvents();
    await click(button(card('a'), 'Eliminar'));
    await click(button(view.q('[role="alertdialog"]')!, 'Eliminar'));
    await settle();
    expect(card('a').querySelector('[role="alert"]')!.textContent).toBe('No se pudo eliminar');
  });

  it('answers: the buttons send the answer, the own one is highlighted when the service announces it, and the count follows', async () => {
    const answer = vi.spyOn(api.events, 'rsvp').mockResolvedValue(undefined);
    events = [event('a', min(60))];
    await open();
    await showEvents();
    expect(button(card('a'), 'Voy') && [...card('a').querySelectorAll('.calendar-answer')].map((b) => b.textContent)).toEqual(['Voy', 'Tal vez', 'No voy']);
    await click(button(card('a'), 'Tal vez'));
    expect(answer.mock.calls[0].slice(0, 2)).toEqual(['a', 'maybe']);
    expect(card('a').querySelector('[aria-pressed="true"]')).toBeNull();
    await act(async () => sock.fire('event:rsvp', rsvp('a', 'me', 'going')));
    await act(async () => sock.fire('event:rsvp', rsvp('a', 'ana', 'going')));
    expect([card('a').querySelector('[aria-pressed="true"]')!.textContent, card('a').querySelector('.calendar-going')!.textContent]).toEqual(['Voy', '2 van']);
  });

  it('a failed answer shows the fallback text', async () => {
    vi.spyOn(api.events, 'rsvp').mockRejectedValue(new TypeError('Failed to fetch'));
    events = [event('a', min(60))];
    await open();
    await showEvents();
    await click(button(card('a'), 'No voy'));
    await settle();
    expect(card('a').querySelector('[role="alert"]')!.textContent).toBe('No se pudo guardar');
  });

  it('"+ Nuevo evento" opens the form at the next full hour; a created event shows only when announced', async () => {
    const create = vi.spyOn(api.events, 'create').mockResolvedValue(undefined);
    await open();
    await showEvents();
    await click(button(view.host, '+ Nuevo evento'));
    expect([view.q<HTMLInputElement>('[aria-label="Fecha"]')!.value, view.q<HTMLInputElement>('[aria-label="Hora"]')!.value]).toEqual(['2026-05-13', '22:00']);
    const title = view.q<HTMLInputElement>('[aria-label="Título del evento"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(title, 'Op');
      title.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => void view.q('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await settle();
    expect(create).toHaveBeenCalledTimes(1);
    expect(view.q('.calendar-empty')).not.toBeNull();
  });

  it('month view: the month\'s title, five events on a day show three and "+2 más"; a label edits, the day creates at 20:00', async () => {
    events = [9, 12, 18, 20, 22].map((h, i) => event(`e${i}`, new Date(2026, 4, 15, h, 0), { creator_id: i === 0 ? 'me' : 'ana' }));
    await open();
    await showEvents();
    await click(button(view.host, 'Mes'));
    expect(view.q('.calendar-month-title')!.textContent).toBe('Mayo 2026');
    expect(view.qa('.calendar-month-dayname').map((d) => d.textContent)).toEqual(['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom']);
    expect(view.qa('[data-calendar-day]')).toHaveLength(42);
    expect(view.q('.calendar-month-num.today')!.textContent).toBe('13');
    const day = view.q('[data-calendar-day="2026-4-15"]')!;
    const labels = [...day.querySelectorAll('.calendar-month-label')];
    expect(labels.map((l) => [l.textContent, l.getAttribute('title')])).toEqual([
      ['09:00 Evento e0', 'Evento e0 · 09:00 (tuyo)'],
      ['12:00 Evento e1', 'Evento e1 · 12:00'],
      ['18:00 Evento e2', 'Evento e2 · 18:00'],
    ]);
    expect(day.querySelector('.calendar-month-more')!.textContent).toBe('+2 más');
    await click(labels[0]);
    expect(view.q<HTMLInputElement>('[aria-label="Título del evento"]')!.value).toBe('Evento e0');
    await click(button(view.host, 'Cancelar'));
    // Someone else's event: the label does not open the form, nor does the day behind it.
    await click(view.q('[data-calendar-day="2026-4-15"] .calendar-month-label:nth-of-type(2)'));
    expect(view.q('.calendar-form')).toBeNull();
    await click(view.q('[data-calendar-day="2026-5-2"]'));
    expect(view.q('.calendar-form h3')!.textContent).toBe('Nuevo evento');
    expect([view.q<HTMLInputElement>('[aria-label="Fecha"]')!.value, view.q<HTMLInputElement>('[aria-label="Hora"]')!.value]).toEqual(['2026-06-02', '20:00']);
  });

  it('month view: moving between months and back with "Hoy"; days of other months dimmed', async () => {
    await open();
    await showEvents();
    await click(button(view.host, 'Mes'));
    await click(view.q('[aria-label="Mes siguiente"]'));
    expect(view.q('.calendar-month-title')!.textContent).toBe('Junio 2026');
    expect(view.q('[data-calendar-day="2026-5-1"]')!.classList.contains('other')).toBe(false);
    expect(view.q('[data-calendar-day="2026-6-1"]')!.classList.contains('other')).toBe(true);
    await click(view.q('[aria-label="Mes anterior"]'));
    await click(view.q('[aria-label="Mes anterior"]'));
    expect(view.q('.calendar-month-title')!.textContent).toBe('Abril 2026');
    await click(button(view.host, 'Hoy'));
    expect(view.q('.calendar-month-title')!.textContent).toBe('Mayo 2026');
  });

  it('"+ Crear evento aquí" on today\'s weekday at a passed time opens the form on the events list at next week\'s date', async () => {
    await open();
    await act(async () => void view.q('[data-calendar-day-row="2"] [data-calendar-slot="40"]')!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    await click(button(view.host, '+ Crear evento aquí'));
    expect(tab('Eventos').getAttribute('aria-selected')).toBe('true');
    expect([view.q<HTMLInputElement>('[aria-label="Fecha"]')!.value, view.q<HTMLInputElement>('[aria-label="Hora"]')!.value]).toEqual(['2026-05-20', '20:00']);
    await click(button(view.host, 'Cancelar'));
    expect(button(view.host, 'Lista')!.getAttribute('aria-pressed')).toBe('true');
  });

  it('loading and failing texts of the events', async () => {
    let fail!: (e: unknown) => void;
    vi.mocked(api.events.list).mockImplementation(() => new Promise((_r, j) => (fail = j)));
    await open();
    await showEvents();
    expect(view.q('.calendar-body')!.textContent).toBe('Cargando eventos…');
    await act(async () => fail(new TypeError('Failed to fetch')));
    await settle();
    expect(view.q('.calendar-body [role="alert"]')!.textContent).toBe('No se pudieron cargar los eventos');
  });
});
