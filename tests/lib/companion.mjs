// A companion as a test drives one: a WebSocket client of the bridge whose text messages are read
// one at a time, in order, and the loopback login through the bridge's files.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import WebSocket from 'ws';
import { until } from './wait.mjs';

/** A WebSocket client whose text messages are read one at a time, in order. */
export async function connectCompanion(port) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { perMessageDeflate: false });
  const received = [];
  const waiters = [];
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    const text = data.toString();
    const waiter = waiters.shift();
    if (waiter) waiter(text);
    else received.push(text);
  });
  const closed = new Promise((resolve) => ws.once('close', resolve));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return {
    closed,
    send: (text) => ws.send(text),
    next: (timeoutMs = 10000) =>
      received.length > 0
        ? Promise.resolve(received.shift())
        : new Promise((resolve, reject) => {
          const waiter = (text) => {
            clearTimeout(timer);
            resolve(text);
          };
          // A reader that gave up must not swallow the next message.
          const timer = setTimeout(() => {
            waiters.splice(waiters.indexOf(waiter), 1);
            reject(new Error('no message from the bridge in time'));
          }, timeoutMs);
          waiters.push(waiter);
        }),
    close: () => {
      ws.close();
      return closed;
    },
  };
}

/** The bridge's port and loopback token, from the files in `folder` (written once it listens). */
export async function bridgeFiles(folder) {
  const portFile = join(folder, 'bridge.port');
  await until(() => existsSync(portFile));
  return { port: Number(readFileSync(portFile, 'utf8')), token: readFileSync(join(folder, 'bridge.token'), 'utf8').trim() };
}

/** Connects and logs in with the loopback token; answers the companion once the bridge said "authed". */
export async function loopbackCompanion(folder) {
  const { port, token } = await bridgeFiles(folder);
  const companion = await connectCompanion(port);
  if ((await companion.next()) !== '{"event":"loopback-auth-required","version":1}') throw new Error('no login request');
  companion.send(JSON.stringify({ token }));
  const answer = await companion.next();
  if (answer !== '{"event":"authed"}') throw new Error(`login refused: ${answer}`);
  return companion;
}
