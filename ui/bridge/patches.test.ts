import { describe, expect, it } from 'vitest';
import { PatchBatcher } from './patches';
import type { SnapshotKey } from './snapshot';

function rig() {
  const pending: { at: number; fire: () => void; handle: number }[] = [];
  let now = 0;
  let next = 0;
  const timers = {
    start: (ms: number, fire: () => void) => {
      pending.push({ at: now + ms, fire, handle: ++next });
      return next;
    },
    cancel: (handle: unknown) => {
      const i = pending.findIndex((p) => p.handle === handle);
      if (i >= 0) pending.splice(i, 1);
    },
  };
  const sent: { at: number; patch: Record<string, unknown> }[] = [];
  const values: Partial<Record<SnapshotKey, unknown>> = { voice: 'v0', audio: 'a0', rooms: 'r0' };
  const batcher = new PatchBatcher(timers, (keys) => Object.fromEntries(keys.map((k) => [k, values[k]])), (patch) => sent.push({ at: now, patch }));
  const advance = (ms: number) => {
    now += ms;
    for (const p of pending.filter((q) => q.at <= now)) {
      pending.splice(pending.indexOf(p), 1);
      p.fire();
    }
  };
  return { batcher, sent, values, advance, pending };
}

describe('patch batching', () => {
  it('one timer at the first change\'s delay carries every key marked meanwhile, with their values when it fires', () => {
    const r = rig();
    r.batcher.setConnected(true);
    r.batcher.mark(['voice'], 16);
    r.advance(10);
    r.batcher.mark(['rooms'], 200); // does not move the pending timer
    r.values.voice = 'v1';
    r.advance(6);
    expect(r.sent).toEqual([{ at: 16, patch: { voice: 'v1', rooms: 'r0' } }]);
    r.batcher.mark(['audio'], 100);
    r.advance(99);
    expect(r.sent).toHaveLength(1);
    r.advance(1);
    expect(r.sent[1]).toEqual({ at: 116, patch: { audio: 'a0' } });
  });

  it('while not connected the marks wait; a disconnect drops them and the timer', () => {
    const r = rig();
    r.batcher.mark(['voice'], 16);
    r.advance(20);
    expect(r.sent).toEqual([]);
    r.batcher.setConnected(true);
    r.batcher.mark(['audio'], 100);
    r.advance(100);
    expect(r.sent).toEqual([{ at: 120, patch: { voice: 'v0', audio: 'a0' } }]);
    r.batcher.mark(['voice'], 16);
    r.batcher.setConnected(false);
    expect(r.pending).toHaveLength(0);
    r.batcher.setConnected(true);
    r.batcher.mark([], 16);
    r.advance(50);
    expect(r.sent).toHaveLength(1);
  });
});
