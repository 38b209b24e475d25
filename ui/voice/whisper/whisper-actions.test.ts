import { describe, expect, it } from 'vitest';
import { whisperActions, type WhisperFields, type WhisperSocket } from './whisper-actions';

function setup(opts: { room?: string | null; socket?: boolean; answers?: (string | undefined)[] } = {}) {
  let state = { currentRoomId: opts.room === undefined ? 'r1' : opts.room, whisperTarget: null, whisperAllActive: false, whisperAllRoomIds: [] } as WhisperFields;
  const sent: [string, unknown][] = [];
  const answers = [...(opts.answers ?? [])];
  const timers: (() => void)[] = [];
  const socket: WhisperSocket = {
    emit(event, payload, ack) {
      sent.push([event, payload]);
      if (ack) ack(answers.length ? { error: answers.shift() } : {});
    },
  };
  const actions = whisperActions(
    () => state,
    (p) => (state = { ...state, ...p }),
    { socket: () => (opts.socket === false ? null : socket), after: (_, fn) => timers.push(fn) },
  );
  const runTimers = () => {
    while (timers.length) timers.shift()!();
  };
  return { actions, sent, state: () => state, setRoom: (r: string) => (state = { ...state, currentRoomId: r }), runTimers };
}

describe('whisper actions', () => {
  it('"no_producer" is asked again 400 ms later, 5 times at most', () => {
    const t = setup({ answers: Array(10).fill('no_producer') });
    t.actions.startWhisper('r2');
    t.runTimers();
    expect(t.sent.filter(([e]) => e === 'whisper:request')).toHaveLength(6);
    expect(t.state().whisperTarget).toBe('r2');
  });

  it('a released target leaves no late request behind, and another error is not retried', () => {
    const t = setup({ answers: ['no_producer'] });
    t.actions.startWhisper('r2');
    t.actions.stopWhisper();
    t.runTimers();
    expect(t.sent).toEqual([
      ['whisper:request', { fromRoomId: 'r1', toRoomId: 'r2' }],
      ['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r2' }],
    ]);
    const u = setup({ answers: ['not_allowed'] });
    u.actions.startWhisper('r2');
    u.runTimers();
    expect(u.sent).toHaveLength(1);
  });

  it('a set stops the single target first, asks for each room, and stops each room', () => {
    const t = setup();
    t.actions.startWhisper('r2');
    t.actions.startWhisperAll(['r3', 'r4']);
    expect(t.state()).toMatchObject({ whisperTarget: null, whisperAllActive: true, whisperAllRoomIds: ['r3', 'r4'] });
    t.actions.startWhisper('r2'); // no single target while a set is active
    t.actions.stopWhisperAll();
    expect(t.sent.map(([e, p]) => `${e} ${(p as { toRoomId: string }).toRoomId}`)).toEqual([
      'whisper:request r2',
      'whisper:stop r2',
      'whisper:request r3',
      'whisper:request r4',
      'whisper:stop r3',
      'whisper:stop r4',
    ]);
    expect(t.state()).toMatchObject({ whisperAllActive: false, whisperAllRoomIds: [] });
  });

  it('retries of an earlier set do not reach the next set', () => {
    const t = setup({ answers: ['no_producer'] });
    t.actions.startWhisperAll(['r3']);
    t.actions.stopWhisperAll();
    t.actions.startWhisperAll(['r4']);
    t.runTimers();
    expect(t.sent.filter(([e, p]) => e === 'whisper:request' && (p as { toRoomId: string }).toRoomId === 'r3')).toHaveLength(1);
  });

  it('the stop names the room the whisper started from, even after a room change', () => {
    const t = setup();
    t.actions.startWhisper('r2');
    t.setRoom('r5');
    t.actions.stopWhisper();
    expect(t.sent[1]).toEqual(['whisper:stop', { fromRoomId: 'r1', toRoomId: 'r2' }]);
  });

  it.each([
    ['no room', { room: null }],
    ['no socket', { socket: false }],
  ])('with %s, starts do nothing', (_, opts) => {
    const t = setup(opts);
    t.actions.startWhisper('r2');
    t.actions.startWhisperAll(['r3']);
    expect(t.sent).toEqual([]);
    expect(t.state()).toMatchObject({ whisperTarget: null, whisperAllActive: false });
  });

  it('an empty set starts nothing', () => {
    const t = setup();
    t.actions.startWhisperAll([]);
    expect(t.state().whisperAllActive).toBe(false);
  });
});
