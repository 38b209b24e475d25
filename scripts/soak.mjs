#!/usr/bin/env node
// Soak and fault run of the development service and the interface: browser users hop rooms, talk,
// chat and open windows for the given time while the service, its media worker, a user's network
// and a hostile client fail on a schedule. Prints memory, counts and recovery figures.
import { parseArgs } from 'node:util';
import { printReport, runSoak } from './soak/run.mjs';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '10' },
    seed: { type: 'string', default: '1' },
    'interval-s': { type: 'string', default: '60' },
    'warmup-min': { type: 'string', default: '5' },
    users: { type: 'string', default: '5' },
    'fault-every': { type: 'string', default: '2' },
    host: { type: 'boolean', default: false },
    port: { type: 'string' },
  },
});

if (values.host) {
  console.error('--host is not available yet: the desktop host does not take part in this soak');
  process.exit(2);
}
const num = (name) => {
  const n = Number(values[name]);
  if (!Number.isFinite(n) || n < 0) {
    console.error(`--${name} must be a number ≥ 0, got "${values[name]}"`);
    process.exit(2);
  }
  return n;
};
const port = values.port === undefined ? undefined : num('port');
if (port === 8787 || port === 8788) {
  console.error('ports 8787 and 8788 belong to the desktop host’s service; pick another');
  process.exit(2);
}

const result = await runSoak({
  minutes: num('minutes'),
  seed: num('seed'),
  intervalS: Math.max(5, num('interval-s')),
  warmupMin: num('warmup-min'),
  users: Math.max(2, Math.round(num('users'))),
  faultEvery: Math.max(1, Math.round(num('fault-every'))),
  port,
});
printReport(result);
