import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/api/catalogue';
import { ApiError } from '../../core/api/client';
import type { Room } from '../../core/api/types';
import { useAuthStore } from '../../core/stores/authStore';
import { mount, settle, type Mounted } from '../../core/testing/mount';
import { EventForm, type FormTarget } from './EventForm';
import { button, event, typeInto } from './testing';

const rooms: Room[] = [
  { id: 'r1', channel_id: 'c1', name: 'Hangar', parent_id: null, is_command: false, tactical_ship_id: null, tactical_view_mode: null },
  { id: 'r2', channel_id: 'c1', name: 'Puente', parent_id: null, is_command: false, tactical_ship_id: null, tactical_view_mode: null },
];
const AT = new Date(2026, 4, 13, 20, 0);

let view: Mounted;
let closed: number;
let create: ReturnType<typeof vi.fn>;
let patch: ReturnType<typeof vi.fn>;

const field = <E extends Element>(label: string) => view.q<E>(`[aria-label="${label}"]`)!;
const submitButton = () => view.q<HTMLButtonElement>('button[type="submit"]')!;
const submit = () => act(async () => void view.q('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
const open = (target: FormTarget) => {
  view = mount(<EventForm channelId="c1" rooms={rooms} target={target} onClose={() => closed++} />);
};

beforeEach(() => {
  useAuthStore.setState({ token: 't', user: { id: 'me', username: 'Yo', avatarUrl: null } });
  closed = 0;
  create = vi.spyOn(api.events, 'create').mockResolvedValue(undefined) as never;
  patch = vi.spyOn(api.events, 'patch').mockResolvedValue(undefined) as never;
});
afterEach(() => vi.restoreAllMocks());

describe('the event form', () => {
  it('a new event: defaults, then the body with a trimmed title, a null description and the instant', async () => {
    open({ mode: 'create', at: AT });
    expect(view.q('h3')!.textContent).toBe('Nuevo evento');
    expect([field<HTMLInputElement>('Fecha').value, field<HTMLInputElement>('Hora').value]).toEqual(['2026-05-13', '20:00']);
    const selects = view.qa('select');
    expect(selects.map((s) => s.value)).toEqual(['60', '']);
    expect([...selects[0].options].map((o) => o.textContent)).toEqual(['30m', '1h', '1.5h', '2h', '3h', '4h']);
    expect([...selects[1].options].map((o) => o.textContent)).toEqual(['— Sin sala asociada —', 'Hangar', 'Puente']);
    expect(view.q('[role="radio"][aria-checked="true"]')!.getAttribute('aria-label')).toBe('Ámbar');
    expect(submitButton()).toMatchObject({ disabled: true, textContent: 'Crear evento' });

    act(() => typeInto(field('Título del evento'), '  Patrulla nocturna '));
    act(() => typeInto(field('Descripción (opcional)'), '   '));
    act(() => typeInto(selects[0], '90'));
    act(() => typeInto(selects[1], 'r2'));
    act(() => view.q<HTMLButtonElement>('[aria-label="Violeta"]')!.click());
    await submit();
    expect(create).toHaveBeenCalledTimes(1);
    expect(create.mock.calls[0][0]).toEqual({
      channelId: 'c1',
      title: 'Patrulla nocturna',
      description: null,
      startsAt: AT.toISOString(),
      durationMin: 90,
      roomId: 'r2',
      color: 'violet',
    });
    expect(closed).toBe(1);
  });

  it('editing: starts from the event and sends the same fields without the channel', async () => {
    const e = event('e1', new Date(2026, 4, 14, 18, 30), { title: 'Op', description: 'Traer munición', duration_min: 120, room_id: 'r1', color: 'sky' });
    open({ mode: 'edit', event: e });
    expect(view.q('h3')!.textContent).toBe('Editar evento');
    expect(submitButton().textContent).toBe('Guardar cambios');
    act(() => typeInto(field('Hora'), '19:00'));
    act(() => typeInto(field('Descripción (opcional)'), ' Traer munición y raciones '));
    await submit();
    expect(patch.mock.calls[0].slice(0, 2)).toEqual([
      'e1',
      { title: 'Op', description: 'Traer munición y raciones', startsAt: new Date(2026, 4, 14, 19, 0).toISOString(), durationMin: 120, roomId: 'r1', color: 'sky' },
    ]);
    expect([create.mock.calls.length, closed]).toEqual([0, 1]);
  });

  it('an event whose room the channel no longer lists keeps it; its own length stays choosable', () => {
    open({ mode: 'edit', event: event('e1', AT, { room_id: 'gone', duration_min: 45 }) });
    const [duration, room] = view.qa('select');
    expect([duration.value, duration.selectedOptions[0].textContent, room.value, room.selectedOptions[0].textContent]).toEqual(['45', '45m', 'gone', '(sala eliminada)']);
  });

  it.each([
    ['a blank title: the button can be pressed', '   ', '2026-05-13', false],
    ['no date: the button cannot be pressed', 'Op', '', true],
  ])('%s; a submit sends nothing and says the fields are missing', async (_l, title, date, disabled) => {
    open({ mode: 'create', at: AT });
    act(() => typeInto(field('Título del evento'), title));
    act(() => typeInto(field('Fecha'), date));
    expect(submitButton().disabled).toBe(disabled);
    await submit();
    expect(create).not.toHaveBeenCalled();
    expect(view.q('[role="alert"]')!.textContent).toBe('Faltan campos obligatorios');
    expect(closed).toBe(0);
  });

  it.each([
    ['the service\'s message', new ApiError('La sala no es de este canal', 400), 'La sala no es de este canal'],
    ['a network failure', new TypeError('Failed to fetch'), 'No se pudo guardar'],
  ])('a failed save shows %s, keeps the form and what was typed', async (_l, error, text) => {
    create.mockRejectedValue(error);
    open({ mode: 'create', at: AT });
    act(() => typeInto(field('Título del evento'), 'Op'));
    await submit();
    expect(view.q('[role="alert"]')!.textContent).toBe(text);
    expect([closed, field<HTMLInputElement>('Título del evento').value, submitButton().disabled]).toEqual([0, 'Op', false]);
  });

  it('"Guardando…" while saving, and a second submit sends nothing more', async () => {
    let finish!: () => void;
    create.mockImplementation(() => new Promise<void>((r) => (finish = r)));
    open({ mode: 'create', at: AT });
    act(() => typeInto(field('Título del evento'), 'Op'));
    await submit();
    expect(submitButton()).toMatchObject({ disabled: true, textContent: 'Guardando…' });
    await submit();
    expect(create).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    await settle();
    expect(closed).toBe(1);
  });

  it('"Cancelar" closes without sending', () => {
    open({ mode: 'create', at: AT });
    act(() => button(view.host, 'Cancelar')!.click());
    expect([closed, create.mock.calls.length]).toEqual([1, 0]);
  });
});
