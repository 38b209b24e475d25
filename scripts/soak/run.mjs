// One soak run: users cycle through what a squad does for the given time, faults come on a
// schedule, and the figures are sampled every interval. Returns everything it saw; asserts nothing.
import { ghostProblems, lostProblems, othersInRoom, waitAllHear } from './checks.mjs';
import { FAULT_KINDS, runFault } from './faults.mjs';
import { pageCounts, pageHeap } from './probes.mjs';
import { databaseBytes, inspectorHeap, inspectorUrl, pssBytes, socketCount, workerPids } from './service-metrics.mjs';
import { faultFor, recoverySummary, seededRandom, serviceErrorLines, slopesPerHour } from './stats.mjs';
import { cycleDock, joinRoom, ROOMS, sendChat, setStatus, showChannel, startWorld, toggleMuteDeafen, userSocket } from './world.mjs';

const MB = 1024 * 1024;

async function sample(world, startedAt) {
  const pid = world.svc.pid;
  const values = {
    servicePssMB: pid ? pssBytes(pid) / MB : NaN,
    serviceSockets: pid ? socketCount(pid) : NaN,
    workerPssMB: pid ? workerPids(pid).reduce((s, p) => s + (pssBytes(p) ?? 0), 0) / MB : NaN,
    databaseMB: databaseBytes(world.svc.dataDir) / MB,
  };
  const url = inspectorUrl(world.svc.log.join(''));
  values.serviceHeapMB = url ? (await inspectorHeap(url).catch(() => NaN)) / MB : NaN;
  for (const u of world.users) {
    const c = await pageCounts(u.page).catch(() => ({ pcs: NaN, receivers: NaN, sockets: NaN }));
    values[`${u.name}.heapMB`] = (await pageHeap(u.cdp).catch(() => NaN)) / MB;
    values[`${u.name}.pcs`] = c.pcs;
    values[`${u.name}.receivers`] = c.receivers;
    values[`${u.name}.sockets`] = c.sockets;
  }
  return { atMs: Date.now() - startedAt, values };
}

const fmt = (v) => (Number.isFinite(v) ? (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(2)) : '-');

function printSample(s, print) {
  const v = s.values;
  const pages = Object.keys(v).filter((k) => k.endsWith('.heapMB')).map((k) => k.split('.')[0]);
  print(`[${(s.atMs / 1000).toFixed(0)} s] service PSS ${fmt(v.servicePssMB)} MB, heap ${fmt(v.serviceHeapMB)} MB, sockets ${fmt(v.serviceSockets)}, worker PSS ${fmt(v.workerPssMB)} MB, database ${fmt(v.databaseMB)} MB`);
  print(`  pages (heap MB / pcs / receivers / sockets): ${pages.map((n) => `${n} ${fmt(v[`${n}.heapMB`])}/${v[`${n}.pcs`]}/${v[`${n}.receivers`]}/${v[`${n}.sockets`]}`).join(', ')}`);
}

/** Each page's peer connections and received tracks against what its room calls for. */
async function countProblems(world, baseline) {
  const problems = [];
  for (const u of world.users) {
    const c = await pageCounts(u.page);
    const want = othersInRoom(world, u);
    if (c.pcs !== baseline[u.name].pcs) problems.push(`${u.name}: ${c.pcs} live peer connections, ${baseline[u.name].pcs} at the start`);
    if (c.receivers !== want) problems.push(`${u.name}: ${c.receivers} live received tracks for ${want} others in ${u.room}`);
  }
  return problems;
}

/**
 * Options: minutes, seed, intervalS, warmupMin, users, port, faultEvery (cycles), allFaults (go on
 * until each fault kind ran once), hearBoundMs, print.
 */
export async function runSoak(opts = {}) {
  const { minutes = 10, seed = 1, intervalS = 60, warmupMin = 5, users = 5, port, faultEvery = 2, allFaults = false, hearBoundMs = 20000, print = console.log } = opts;
  const rnd = seededRandom(seed);
  const world = await startWorld({ users, port, log: print });
  const result = { cycles: 0, faults: [], recoveries: {}, problems: [], samples: [], baseline: {}, final: {}, pageErrors: world.pageErrors, consoleErrors: world.consoleErrors, serviceErrors: [] };
  const sent = { chat: [], dms: [] };
  const problem = (where, list) => {
    for (const p of list) {
      result.problems.push(`${where}: ${p}`);
      print(`  PROBLEM ${where}: ${p}`);
    }
  };
  try {
    const fuzz = await fetch(`${world.svc.origin}/api/auth/register`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ username: 'fuzz', password: 'fuzz-password-1' }) });
    world.fuzzToken = (await fuzz.json()).token;

    for (const u of world.users) {
      await u.page.reload();
      await showChannel(world, u);
      await joinRoom(world, u, rnd.pick(ROOMS));
    }
    await waitAllHear(world, 30000);
    for (const u of world.users) result.baseline[u.name] = await pageCounts(u.page);
    print(`baseline: ${world.users.map((u) => `${u.name} in ${u.room} ${JSON.stringify(result.baseline[u.name])}`).join('; ')}`);

    const startedAt = Date.now();
    const endAt = startedAt + minutes * 60_000;
    let nextSample = startedAt;
    const maybeSample = async () => {
      if (Date.now() < nextSample) return;
      nextSample += intervalS * 1000;
      const s = await sample(world, startedAt);
      result.samples.push(s);
      printSample(s, print);
    };
    const kindsDone = new Set();
    let msg = 0;

    while (Date.now() < endAt || (allFaults && kindsDone.size < FAULT_KINDS.length)) {
      result.cycles += 1;
      const cycle = result.cycles;
      for (const user of rnd.shuffle(world.users)) {
        const steps = {
          hop: async () => {
            const hops = 2 + rnd.int(2);
            for (let i = 0; i < hops; i++) await joinRoom(world, user, rnd.pick(ROOMS.filter((r) => r !== user.room)));
          },
          mute: () => toggleMuteDeafen(user),
          chat: async () => {
            const text = `c${cycle} ${user.name} #${++msg}`;
            await sendChat(world, user, text);
            sent.chat.push(text);
          },
          dm: async () => {
            const to = rnd.pick(world.users.filter((x) => x !== user));
            const text = `dm${cycle} ${user.name}→${to.name} #${++msg}`;
            const s = await userSocket(world.svc.origin, user.token);
            try {
              const a = await s.ask('dm:send', { toUserId: to.id, content: text });
              if (a.error) throw new Error(`dm refused: ${a.error}`);
            } finally {
              s.close();
            }
            sent.dms.push({ from: user, to, text });
          },
          presence: async () => {
            await setStatus(user, user.status === 'dnd' ? 'online' : 'dnd');
            await setStatus(user, rnd.pick(['online', 'dnd']));
          },
          dock: async () => {
            await cycleDock(user);
            await showChannel(world, user);
          },
        };
        for (const name of rnd.shuffle(Object.keys(steps))) {
          try {
            await steps[name]();
          } catch (err) {
            problem(`cycle ${cycle} ${user.name} ${name}`, [err.message.split('\n')[0]]);
          }
          await maybeSample();
        }
      }
      print(`cycle ${cycle} done: ${world.users.map((u) => `${u.name}@${u.room}/${u.status}`).join(' ')}`);

      const kind = faultFor(cycle, faultEvery, FAULT_KINDS);
      if (!kind) continue;
      try {
        const what = await runFault(kind, world, rnd);
        const ms = await waitAllHear(world, hearBoundMs);
        (result.recoveries[kind] ??= []).push(ms);
        result.faults.push({ cycle, kind, what, hearMs: ms });
        print(`fault ${kind}: ${what}; all hear again after ${ms} ms`);
      } catch (err) {
        result.faults.push({ cycle, kind, error: err.message });
        problem(`after ${kind}`, [err.message.split('\n')[0]]);
      }
      kindsDone.add(kind);
      problem(`after ${kind}`, await ghostProblems(world));
      problem(`after ${kind}`, await lostProblems(world, sent));
    }

    await waitAllHear(world, hearBoundMs).catch((err) => problem('at the end', [err.message]));
    problem('at the end', await ghostProblems(world));
    problem('at the end', await countProblems(world, result.baseline));
    for (const u of world.users) result.final[u.name] = await pageCounts(u.page);
    nextSample = 0;
    await maybeSample();
    result.sent = { chat: sent.chat.length, dms: sent.dms.length };
  } finally {
    result.serviceErrors = serviceErrorLines(world.svc?.log.join('') ?? '');
    await world.close();
  }
  const hear = Object.values(result.recoveries).flat();
  result.recovery = recoverySummary(hear);
  result.recoveryByKind = Object.fromEntries(Object.entries(result.recoveries).map(([k, v]) => [k, recoverySummary(v)]));
  result.slopes = slopesPerHour(result.samples, warmupMin * 60_000);
  return result;
}

/** The end-of-run report: recovery figures, slopes per hour and every error line. */
export function printReport(result, print = console.log) {
  const r = result.recovery;
  print(`\n== soak: ${result.cycles} cycles, ${result.faults.length} faults, ${result.sent?.chat ?? 0} chat messages, ${result.sent?.dms ?? 0} direct messages`);
  print(`time until all hear again: n=${r.count} p50 ${r.p50 ?? '-'} ms, p95 ${r.p95 ?? '-'} ms, max ${r.max ?? '-'} ms`);
  for (const [k, s] of Object.entries(result.recoveryByKind)) print(`  ${k}: n=${s.count} p50 ${s.p50} ms, p95 ${s.p95} ms, max ${s.max} ms`);
  const slopes = Object.entries(result.slopes).filter(([, v]) => v !== null);
  print(slopes.length ? 'slopes per hour after the warm-up:' : 'slopes per hour: too few samples after the warm-up');
  for (const [k, v] of slopes) print(`  ${k}: ${v >= 0 ? '+' : ''}${v.toFixed(3)}/h`);
  for (const [label, list] of [['problems', result.problems], ['uncaught page errors', result.pageErrors], ['page console errors', result.consoleErrors], ['service error lines', result.serviceErrors]]) {
    print(`${label}: ${list.length}`);
    for (const line of list) print(`  ${line}`);
  }
}

