// The soak's pure figures: seeded order, percentiles, slopes, the fault schedule, error lines and
// the occupancy rules that find ghosts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { faultFor, percentile, recoverySummary, seededRandom, serviceErrorLines, slope, slopesPerHour } from '../../scripts/soak/stats.mjs';
import { occupancyProblems, occupantsByRoom } from '../../scripts/soak/checks.mjs';

test('the same seed gives the same order, another seed another', () => {
  const order = (seed) => seededRandom(seed).shuffle([1, 2, 3, 4, 5, 6, 7, 8]);
  assert.deepEqual(order(1), order(1));
  assert.notDeepEqual(order(1), order(2));
  assert.deepEqual([...order(3)].sort(), [1, 2, 3, 4, 5, 6, 7, 8]);
});

test('percentiles by nearest rank', () => {
  for (const [values, p, want] of [[[], 50, null], [[7], 95, 7], [[5, 1, 3, 2, 4], 50, 3], [[1, 2, 3, 4, 5, 6, 7, 8, 9, 100], 95, 100], [[1, 2, 3, 4], 0, 1]]) {
    assert.equal(percentile(values, p), want, `${p} of ${values}`);
  }
  assert.deepEqual(recoverySummary([300, 100, 200]), { count: 3, p50: 200, p95: 300, max: 300 });
});

test('least-squares slope, and per hour only after the warm-up', () => {
  assert.equal(slope([{ x: 0, y: 1 }, { x: 1, y: 3 }, { x: 2, y: 5 }]), 2);
  assert.equal(slope([{ x: 1, y: 1 }]), null);
  assert.equal(slope([{ x: 1, y: 1 }, { x: 1, y: 2 }]), null);
  assert.equal(slope([{ x: 0, y: 0 }, { x: 1, y: NaN }, { x: 2, y: 2 }]), 1);
  // 10 MB at the start (warm-up), then 1 MB more every half hour.
  const samples = [{ atMs: 0, values: { pss: 10 } }, ...[0, 1, 2].map((i) => ({ atMs: 600_000 + i * 1_800_000, values: { pss: 50 + i } }))];
  assert.ok(Math.abs(slopesPerHour(samples, 600_000).pss - 2) < 1e-9);
});

test('faults come every few cycles, each kind in turn', () => {
  const kinds = ['a', 'b', 'c'];
  assert.deepEqual([1, 2, 3, 4, 5, 6, 7, 8].map((c) => faultFor(c, 2, kinds)), [null, 'a', null, 'b', null, 'c', null, 'a']);
  assert.deepEqual([1, 2, 3, 4].map((c) => faultFor(c, 1, kinds)), ['a', 'b', 'c', 'a']);
});

test('only JSON log lines of level 50 and above are error lines', () => {
  const text = ['{"level":40,"msg":"w"}', '{"level":50,"msg":"e"}', 'Debugger listening on ws://x', '{"level":60,"msg":"f"}', '{"level":', ''].join('\n');
  assert.deepEqual(serviceErrorLines(text), ['{"level":50,"msg":"e"}', '{"level":60,"msg":"f"}']);
});

test('a user listed twice, in the wrong room, missing or with another status is a problem', () => {
  const world = { rooms: { A: { id: 'ra' }, B: { id: 'rb' } }, users: [{ name: 'u1', id: '1', room: 'A', status: 'online' }, { name: 'u2', id: '2', room: 'B', status: 'dnd' }] };
  const rec = (userId, status) => ({ userId, status });
  const status = (ra, rb) => occupantsByRoom({ ra: { channelId: 'c', members: ra }, rb: { channelId: 'c', members: rb } });
  assert.deepEqual(occupancyProblems(world, status([rec('1', 'online')], [rec('2', 'dnd')])), []);
  for (const [ra, rb, want] of [
    [[rec('1', 'online')], [rec('2', 'dnd'), rec('1', 'online')], /u1 is listed 2 times/],
    [[rec('1', 'online'), rec('2', 'dnd')], [], /u2 is listed in A, but is in B/],
    [[rec('1', 'online')], [], /u2 is listed 0 times/],
    [[rec('1', 'online')], [rec('2', 'online')], /u2 shows as online, but chose dnd/],
  ]) {
    const problems = occupancyProblems(world, status(ra, rb));
    assert.equal(problems.length, 1, JSON.stringify(problems));
    assert.match(problems[0], want);
  }
});
