import { expect, it } from 'vitest';
import { mount } from '../core/testing/mount';
import { MemberChip } from './MemberChip';

it.each([
  ['an online member, self', { status: 'online', self: true }, 'ana'],
  ['away, with a note', { status: 'afk', note: 'piloto' }, 'ana · Ausente\n📝 piloto — clic derecho para volumen'],
  ['an unknown status, draggable', { status: 'raro', draggable: true }, 'ana · raro — clic derecho para volumen\nArrastra a otra sala para mover'],
  ['offline', { status: 'offline' }, 'ana · Desconectado — clic derecho para volumen'],
])('tooltip of %s', (_l, props, title) => {
  const { q } = mount(<MemberChip name="ana" avatarUrl={null} {...props} />);
  expect(q('[data-chip="ana"]')!.title).toBe(title);
});

it.each([
  [{}, 'chip', []],
  [{ speaking: true, muted: true }, 'chip speaking', ['muted']],
  [{ dragging: true, deafened: true, muted: true }, 'chip dragging', ['muted', 'deafened']],
])('%j draws as %s with marks %j', (props, className, marks) => {
  const { q, host } = mount(<MemberChip name="ana" avatarUrl={null} {...props} />);
  expect(q('[data-chip]')!.className).toBe(className);
  expect([...host.querySelectorAll<HTMLElement>('[data-chip-mark]')].map((m) => m.dataset.chipMark)).toEqual(marks);
  expect(q('[data-chip-status]')).toBeNull(); // no status, no dot
});
