// A short soak: five users through every cycle step and one of each fault; afterwards the counts
// are back where they started, nobody is a ghost, nothing is lost, and everyone hears again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FAULT_KINDS } from '../../scripts/soak/faults.mjs';
import { printReport, runSoak } from '../../scripts/soak/run.mjs';

test('a short soak with one of each fault keeps the service and the pages steady', { timeout: 840_000 }, async () => {
  const result = await runSoak({ minutes: 2, seed: 7, intervalS: 30, warmupMin: 0, users: 5, faultEvery: 1, allFaults: true, hearBoundMs: 20000, print: (l) => console.log(l) });
  printReport(result, (l) => console.log(l));
  assert.deepEqual(result.faults.map((f) => f.kind).slice(0, FAULT_KINDS.length), FAULT_KINDS);
  for (const f of result.faults) assert.ok(f.hearMs !== undefined && f.hearMs <= 20000, `after ${f.kind}: ${f.error ?? `${f.hearMs} ms`}`);
  assert.deepEqual(result.problems, []);
  assert.deepEqual(result.pageErrors, []);
  assert.deepEqual(result.serviceErrors, []);
  for (const [name, base] of Object.entries(result.baseline)) assert.equal(result.final[name].pcs, base.pcs, `${name}'s peer connections`);
  assert.ok(result.sent.chat >= 5 * result.cycles && result.sent.dms >= 5 * result.cycles, `every user chatted and wrote each cycle: ${JSON.stringify(result.sent)}`);
  assert.ok(result.samples.length >= 2, 'figures were sampled');
  for (const s of result.samples) assert.ok(s.values.servicePssMB > 0, `service PSS read: ${JSON.stringify(s.values)}`);
});
