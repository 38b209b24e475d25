// After a fault: does every user hear the others again, does each user show once in the room they
// are in, and are the chat, the direct messages and the saved status still there.
import { sleep } from '../../tests/lib/wait.mjs';
import { LOUD_DB } from '../../tests/voice/voice-env.mjs';
import { trackLevels } from './probes.mjs';
import { userSocket } from './world.mjs';

export const othersInRoom = (world, user) => world.users.filter((u) => u !== user && u.room && u.room === user.room).length;

/**
 * Waits until every user receives a loud track from each other user of their room; returns the
 * ms that took, or throws with who was still not hearing after `boundMs`.
 */
export async function waitAllHear(world, boundMs = 20000) {
  const start = Date.now();
  await Promise.all(world.users.map(async (user) => {
    const want = othersInRoom(world, user);
    if (want === 0) return;
    let levels = [];
    while (Date.now() - start < boundMs) {
      levels = await trackLevels(user.page, 1000).catch(() => []);
      if (levels.filter((db) => db > LOUD_DB).length >= want) return;
    }
    throw new Error(`${user.name} in ${user.room} hears ${levels.filter((db) => db > LOUD_DB).length} of ${want} after ${boundMs} ms (levels ${levels.map((d) => Math.round(d)).join(', ')})`);
  }));
  return Date.now() - start;
}

/** Room id to the occupants' records, from a channels:status payload (room id to `{ channelId, members }`). */
export function occupantsByRoom(status) {
  const out = {};
  for (const [roomId, entry] of Object.entries(status ?? {})) if (Array.isArray(entry?.members)) out[roomId] = entry.members;
  return out;
}

/** What is wrong with the occupancy: a user listed twice, in a room they are not in, or missing, or with a status not theirs. */
export function occupancyProblems(world, byRoom) {
  const problems = [];
  const roomName = Object.fromEntries(Object.entries(world.rooms).map(([name, r]) => [r.id, name]));
  for (const user of world.users) {
    const seen = Object.entries(byRoom).flatMap(([roomId, list]) => list.filter((o) => o.userId === user.id).map((o) => ({ room: roomName[roomId] ?? roomId, o })));
    if (seen.length !== 1) problems.push(`${user.name} is listed ${seen.length} times (${seen.map((s) => s.room).join(', ')}), expected once in ${user.room}`);
    else if (seen[0].room !== user.room) problems.push(`${user.name} is listed in ${seen[0].room}, but is in ${user.room}`);
    else if (seen[0].o.status !== user.status) problems.push(`${user.name} shows as ${seen[0].o.status}, but chose ${user.status}`);
  }
  return problems;
}

/** The same, read from a page's room list: each user's chip once, in their room. */
async function roomListProblems(world, viewer) {
  const chips = await viewer.page.locator('[data-module-id="voice-rooms"] [data-room-name]').evaluateAll((rooms) =>
    rooms.flatMap((r) => [...r.querySelectorAll('.chip[data-chip]')].map((c) => [r.dataset.roomName, c.dataset.chip])));
  const problems = [];
  for (const user of world.users) {
    const where = chips.filter(([, name]) => name === user.name).map(([room]) => room);
    if (where.length !== 1 || where[0] !== user.room) problems.push(`${viewer.name}'s room list shows ${user.name} in [${where.join(', ')}], expected ${user.room}`);
  }
  return problems;
}

/** Waits (up to `boundMs`) for the service's and every page's occupancy to agree with where users are. */
export async function ghostProblems(world, boundMs = 15000) {
  const deadline = Date.now() + boundMs;
  let problems = [];
  while (Date.now() < deadline) {
    const s = await userSocket(world.svc.origin, world.users[0].token);
    try {
      problems = occupancyProblems(world, occupantsByRoom(await s.status));
    } finally {
      s.close();
    }
    for (const viewer of world.users) {
      if ((await viewer.page.locator('[data-module-id="voice-rooms"]').count()) === 0) continue;
      problems.push(...(await roomListProblems(world, viewer)));
    }
    if (!problems.length) return [];
    await sleep(500);
  }
  return problems;
}

/** Chat messages and direct messages sent so far that the service no longer has. */
export async function lostProblems(world, sent) {
  const problems = [];
  const s = await userSocket(world.svc.origin, world.users[0].token);
  try {
    const page = await s.ask('chat:history', { channelId: world.channel.id, roomId: null, limit: 100 });
    if (page.error) problems.push(`chat history refused: ${page.error}`);
    else {
      const have = new Set(page.messages.map((m) => m.content));
      for (const text of sent.chat.slice(-100)) if (!have.has(text)) problems.push(`chat message lost: ${text}`);
    }
  } finally {
    s.close();
  }
  for (const from of world.users) {
    const mine = sent.dms.filter((d) => d.from === from).slice(-20);
    if (!mine.length) continue;
    const ds = await userSocket(world.svc.origin, from.token);
    try {
      for (const to of new Set(mine.map((d) => d.to))) {
        const page = await ds.ask('dm:history', { withUserId: to.id, limit: 100 });
        if (page.error) {
          problems.push(`dm history refused: ${page.error}`);
          continue;
        }
        const have = new Set(page.messages.map((m) => m.content));
        for (const d of mine.filter((x) => x.to === to)) if (!have.has(d.text)) problems.push(`direct message lost: ${d.text}`);
      }
    } finally {
      ds.close();
    }
  }
  return problems;
}
