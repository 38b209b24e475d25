import { describe, expect, it } from 'vitest';
import { TransmitCues, type CueSettings } from './transmit-cues';

function setup(settings: Partial<CueSettings> = {}, room: string | null = 'r1') {
  let now = 10_000;
  const sent: [string, unknown][] = [];
  const played: [string, number][] = [];
  const s: CueSettings = { pttSoundEnabled: true, pttSoundVolume: 0.8, pttRoomBeepEnabled: true, pttQslEnabled: true, whisperSoundEnabled: true, whisperSoundVolume: 0.5, ...settings };
  const cues = new TransmitCues({ now: () => now, settings: () => s, roomId: () => room, send: (e, p) => sent.push([e, p]), play: (p, v) => played.push([p, v]) });
  return { cues, sent, played, at: (t: number) => (now = 10_000 + t) };
}

describe('transmit cues', () => {
  it.each([
    // [cue, first at, second at, expected count]
    ['click', 0, 200, 1],
    ['click', 0, 201, 2],
    ['beep', 0, 800, 1],
    ['beep', 0, 801, 2],
    ['qsl', 0, 599, 1],
    ['qsl', 0, 600, 2],
    ['ding', 0, 399, 1],
    ['ding', 0, 400, 2],
  ] as const)('%s at %d and %d ms → %d', (cue, first, second, count) => {
    const t = setup();
    const fire = () => (cue === 'qsl' ? t.cues.release() : cue === 'ding' ? t.cues.ding() : t.cues.press());
    t.at(first);
    fire();
    t.at(second);
    fire();
    const n =
      cue === 'click' ? t.played.filter(([p]) => p.endsWith('ptt.wav')).length
      : cue === 'ding' ? t.played.filter(([p]) => p.endsWith('ding.mp3')).length
      : t.sent.filter(([e]) => e === (cue === 'beep' ? 'ptt:beep' : 'ptt:qsl')).length;
    expect(n).toBe(count);
  });

  it('sends with the room id and plays the click at its volume', () => {
    const t = setup();
    t.cues.press();
    t.cues.release();
    expect(t.sent).toEqual([['ptt:beep', { roomId: 'r1' }], ['ptt:qsl', { roomId: 'r1' }]]);
    expect(t.played).toEqual([['/sounds/ptt.wav', 0.8]]);
  });

  it('disabled cues do nothing; without a room nothing is sent and the timers stay', () => {
    const off = setup({ pttSoundEnabled: false, pttRoomBeepEnabled: false, pttQslEnabled: false, whisperSoundEnabled: false });
    off.cues.press();
    off.cues.release();
    off.cues.ding();
    expect([off.sent, off.played]).toEqual([[], []]);

    let room: string | null = null;
    const t = setup();
    const cues = new TransmitCues({ now: () => 10_000, settings: () => ({ pttSoundEnabled: false, pttSoundVolume: 1, pttRoomBeepEnabled: true, pttQslEnabled: true, whisperSoundEnabled: false, whisperSoundVolume: 1 }), roomId: () => room, send: (e, p) => t.sent.push([e, p]), play: () => {} });
    cues.press();
    cues.release();
    room = 'r2';
    cues.press();
    cues.release();
    expect(t.sent).toEqual([['ptt:beep', { roomId: 'r2' }], ['ptt:qsl', { roomId: 'r2' }]]);
  });
});
