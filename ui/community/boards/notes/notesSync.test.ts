import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOTES_MAX_LENGTH, NotesSync } from './notesSync';

let sent: [number, string][];
let shown: string[];
let online: boolean;
let sync: NotesSync;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(0);
  sent = [];
  shown = [];
  online = true;
  sync = new NotesSync({
    send: (content) => {
      if (!online) return false;
      sent.push([Date.now(), content]);
      return true;
    },
    onText: (t) => shown.push(t),
  });
});
afterEach(() => vi.useRealTimers());

const at = (t: number) => vi.advanceTimersByTime(t - Date.now());

describe('sending the channel notes', () => {
  it('the whole text goes 400 ms after the last change, once', () => {
    sync.edit('h');
    at(100);
    sync.edit('ho');
    at(450);
    sync.edit('hol');
    at(799);
    expect(sent).toEqual([]);
    at(850);
    sync.edit('hola');
    at(2000);
    expect(sent).toEqual([[850, 'hol'], [1250, 'hola']]);
  });

  it.each([
    ['closing within 400 ms of a keystroke sends it at once', () => sync.edit('última'), [[100, 'última']]],
    ['closing with nothing typed sends nothing', () => undefined, []],
    ['closing after the text went out sends nothing again', () => (sync.edit('ya'), vi.advanceTimersByTime(400)), [[400, 'ya']]],
  ])('%s', (_l, before, expected) => {
    before();
    at(Math.max(100, Date.now()));
    sync.close();
    vi.runAllTimers();
    expect(sent).toEqual(expected);
  });

  it('text longer than the limit is cut to it', () => {
    sync.edit('x'.repeat(NOTES_MAX_LENGTH + 5));
    sync.close();
    expect(sent[0][1]).toHaveLength(NOTES_MAX_LENGTH);
  });
});

describe('text from the service', () => {
  it('replaces what is shown when nothing typed here is waiting', () => {
    sync.receive('de Ana', 'init');
    sync.receive('de Ana otra vez', 'update');
    expect([sync.content, shown]).toEqual(['de Ana otra vez', ['de Ana', 'de Ana otra vez']]);
  });

  it('never overwrites what this user is still typing; their text goes out and is the last word', () => {
    sync.edit('mío');
    sync.receive('de Ana', 'update');
    expect([sync.content, shown]).toEqual(['mío', []]);
    vi.runAllTimers();
    expect(sent).toEqual([[400, 'mío']]);
    sync.receive('de Ana después', 'update');
    expect(sync.content).toBe('de Ana después');
  });

  it('the own text coming back changes nothing', () => {
    sync.edit('igual');
    vi.runAllTimers();
    sync.receive('igual', 'update');
    expect(shown).toEqual([]);
  });

  it('changes made offline wait; the re-join\'s init is answered with them instead of replacing them', () => {
    online = false;
    sync.edit('sin red');
    vi.runAllTimers();
    sync.close();
    expect(sent).toEqual([]);
    online = true;
    at(5000);
    sync.receive('lo viejo del servicio', 'init');
    expect([sync.content, shown, sent]).toEqual(['sin red', [], [[5000, 'sin red']]]);
    // From now on the service's text is taken again.
    sync.receive('de Ana', 'update');
    expect(sync.content).toBe('de Ana');
  });

  it.each([
    ['no content', undefined],
    ['a number', 5],
    ['an object', { content: 'x' }],
  ])('ignored: %s', (_l, content) => {
    sync.receive('antes', 'init');
    sync.receive(content, 'update');
    expect(sync.content).toBe('antes');
  });
});
