// The latency benchmark's same-engine comparison: each program variant is read against the plain
// path in its own engine, and the goal line says whether its share is within the bound.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { engineShares } from '../../scripts/latency/figures.mjs';

const launch = (key, values) => ({ stages: { [key]: values } });

test('the program is read against the plain path of its own engine, at the mixer output', () => {
  const results = {
    baseline: [launch('received', [40, 42, 44])],
    chromium: [launch('mixer', [70, 72, 74])],
    'baseline-host-listener': [launch('received', [60, 62, 64])],
    'host-listener': [launch('mixer', [110, 112, 114])],
  };
  assert.deepEqual(engineShares(results, 40), [
    'Chromium: plain 42.0 ms, program 72.0 ms: the program adds 30.0 ms (goal at most 40 ms: met)',
    'Chromium 102 (listener in the host): plain 62.0 ms, program 112.0 ms: the program adds 50.0 ms (goal at most 40 ms: not met)',
  ]);
});

test('an engine without both sides measured gets no line', () => {
  const cases = [
    {},
    { 'host-talker': [launch('mixer', [90])] },
    { 'baseline-host-talker': [launch('received', [50])], 'host-talker': [] },
  ];
  for (const results of cases) assert.deepEqual(engineShares(results, 40), []);
});

test('the median of the launches is compared, not one launch', () => {
  const results = {
    baseline: [launch('received', [40]), launch('received', [50]), launch('received', [45])],
    chromium: [launch('mixer', [80]), launch('mixer', [200]), launch('mixer', [85])],
  };
  assert.match(engineShares(results, 40)[0], /plain 45\.0 ms, program 85\.0 ms: the program adds 40\.0 ms \(goal at most 40 ms: met\)/);
});
