import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocket } from '../../../core/realtime/fakeSocket';
import { setSocket } from '../../../core/realtime/socket';
import { mount, type Mounted } from '../../../core/testing/mount';
import { ChannelNotes, PersonalNotes } from './Notes';
import { PERSONAL_NOTES_KEY, usePersonalNotes } from './personalNotesStore';

let sock: ReturnType<typeof fakeSocket<Record<string, unknown>>>;
let view: Mounted;

const sent = () => sock.emitted.map((e) => [e.event, e.payload]);
const area = () => view.q('textarea')!;
const count = () => view.q('.notes-count')!.textContent;
const fire = (event: string, payload?: unknown) => act(() => sock.fire(event, payload));
const later = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

function type(value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area(), value);
    area().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  sock = fakeSocket<Record<string, unknown>>();
  setSocket(sock.socket);
});
afterEach(() => {
  setSocket(null);
  vi.useRealTimers();
});

describe('the channel notes', () => {
  it('labels, placeholder and limit; opening joins and the service\'s text replaces what is shown', () => {
    view = mount(<ChannelNotes channelId="c1" />);
    expect(view.q('.notes-label')!.textContent).toBe('Canal · en tiempo real');
    expect(area().placeholder).toBe('Notas del canal — visible para todos…');
    expect(area().maxLength).toBe(100_000);
    expect(sent()).toEqual([['notes:join', { channelId: 'c1' }]]);
    fire('notes:init', { content: 'plan de vuelo' });
    expect([area().value, count()]).toEqual(['plan de vuelo', '13 caracteres']);
    fire('notes:update', { content: 'x'.repeat(12_345) });
    expect(count()).toBe('12.345 caracteres');
  });

  it('typing sends the whole text 400 ms after the last change', () => {
    view = mount(<ChannelNotes channelId="c1" />);
    type('h');
    later(300);
    type('ho');
    later(399);
    expect(sent()).toEqual([['notes:join', { channelId: 'c1' }]]);
    later(1);
    expect(sent()[1]).toEqual(['notes:update', { channelId: 'c1', content: 'ho' }]);
    expect(count()).toBe('2 caracteres');
  });

  it('closing within 400 ms of a keystroke sends that text before leaving', () => {
    view = mount(<ChannelNotes channelId="c1" />);
    type('lo último');
    later(100);
    view.unmount();
    expect(sent()).toEqual([
      ['notes:join', { channelId: 'c1' }],
      ['notes:update', { channelId: 'c1', content: 'lo último' }],
      ['notes:leave', { channelId: 'c1' }],
    ]);
    later(1000);
    fire('connect');
    expect(sent()).toHaveLength(3);
  });

  it('an update arriving while the user types does not overwrite the text', () => {
    view = mount(<ChannelNotes channelId="c1" />);
    type('escribo');
    fire('notes:update', { content: 'eco de otro' });
    expect(area().value).toBe('escribo');
    later(400);
    expect(sent()[1]).toEqual(['notes:update', { channelId: 'c1', content: 'escribo' }]);
  });

  it('after a reconnection joins again and takes the text again', () => {
    view = mount(<ChannelNotes channelId="c1" />);
    fire('notes:init', { content: 'antes' });
    fire('connect');
    expect(sent()).toEqual([['notes:join', { channelId: 'c1' }], ['notes:join', { channelId: 'c1' }]]);
    fire('notes:init', { content: 'mientras tanto' });
    expect(area().value).toBe('mientras tanto');
  });
});

describe('the personal notes', () => {
  beforeEach(() => {
    localStorage.clear();
    usePersonalNotes.setState({ content: '' });
  });

  it('labels and placeholder; every change is saved at once under "zefra-notes", version 0; nothing is sent', () => {
    view = mount(<PersonalNotes />);
    expect(view.q('.notes-label')!.textContent).toBe('Personal · guardado localmente');
    expect(area().placeholder).toBe('Tus notas personales…');
    type('mis cosas');
    expect(JSON.parse(localStorage.getItem(PERSONAL_NOTES_KEY)!)).toEqual({ state: { content: 'mis cosas' }, version: 0 });
    expect(count()).toBe('9 caracteres');
    expect(sock.emitted).toEqual([]);
  });

  it.each([
    ['a saved text is restored', { state: { content: 'guardado' }, version: 0 }, 'guardado'],
    ['a saved value that is not text reads as no notes', { state: { content: 42 }, version: 0 }, ''],
    ['an unreadable record reads as no notes', 'no es JSON', ''],
  ])('%s', async (_l, saved, expected) => {
    usePersonalNotes.setState({ content: 'otro' });
    localStorage.setItem(PERSONAL_NOTES_KEY, typeof saved === 'string' ? saved : JSON.stringify(saved));
    await usePersonalNotes.persist.rehydrate();
    expect(usePersonalNotes.getState().content).toBe(expected);
  });
});
