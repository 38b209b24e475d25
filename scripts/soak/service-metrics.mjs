// What a soak reads of the service from outside: memory from /proc, its sockets, its media
// worker, the database's size, its JS heap through the inspector, and its error lines.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync, statSync } from 'node:fs';
import { join } from 'node:path';
import WebSocket from 'ws';

/** Proportional set size in bytes of one process, from smaps_rollup; null when it is gone. */
export function pssBytes(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) * 1024 : null;
  } catch {
    return null;
  }
}

/** Open socket descriptors of a process. */
export function socketCount(pid) {
  try {
    const dir = `/proc/${pid}/fd`;
    return readdirSync(dir).filter((fd) => {
      try {
        return readlinkSync(join(dir, fd)).startsWith('socket:');
      } catch {
        return false;
      }
    }).length;
  } catch {
    return null;
  }
}

/** The pids of the service's mediasoup workers (its children of that name). */
export function workerPids(pid) {
  try {
    return execFileSync('ps', ['--ppid', String(pid), '-o', 'pid=,comm='])
      .toString()
      .split('\n')
      .map((l) => l.trim().split(/\s+/))
      .filter(([, comm]) => comm && comm.startsWith('mediasoup-work'))
      .map(([p]) => Number(p));
  } catch {
    return [];
  }
}

/** Size in bytes of the SQLite files (with their journal) in the data folder. */
export function databaseBytes(dataDir) {
  let total = 0;
  for (const name of readdirSync(dataDir)) {
    if (!/\.(db|sqlite3?)(-wal|-shm|-journal)?$/.test(name)) continue;
    total += statSync(join(dataDir, name)).size;
  }
  return total;
}

/** The newest inspector address the service printed ("Debugger listening on ws://..."). */
export function inspectorUrl(logText) {
  const all = [...logText.matchAll(/Debugger listening on (ws:\/\/\S+)/g)];
  return all.length ? all.at(-1)[1] : null;
}

/** Used JS heap of the process behind an inspector address, in bytes. */
export async function inspectorHeap(url, timeoutMs = 5000) {
  const ws = new WebSocket(url);
  try {
    return await new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error('inspector did not answer')), timeoutMs);
      ws.on('error', (e) => (clearTimeout(t), reject(e)));
      ws.on('open', () => ws.send(JSON.stringify({ id: 1, method: 'Runtime.getHeapUsage' })));
      ws.on('message', (data) => {
        const msg = JSON.parse(data.toString());
        if (msg.id !== 1) return;
        clearTimeout(t);
        if (msg.error) reject(new Error(msg.error.message));
        else resolve(msg.result.usedSize);
      });
    });
  } finally {
    ws.terminate();
  }
}
