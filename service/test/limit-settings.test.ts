import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { SENDING_TOO_FAST } from '../src/domain/messages.js';
import { Client, createChannel, register, serviceForTests, type Payload } from './helpers.js';

// A service with small limits: the settings reach the chat limiter and the connection bound.
const { svc, connect, adopt } = serviceForTests({ ZEFRA_CHAT_BURST: '2', ZEFRA_CHAT_PER_SECOND: '0.01', ZEFRA_CONNECTIONS_PER_USER: '2' });

describe('rate limits from the settings', () => {
  it('a chat burst of 2 refuses the third message in a row', async () => {
    const owner = await register(svc);
    const channel = await createChannel(svc, owner);
    const c = await connect(owner);
    const acks: Payload[] = [];
    for (const content of ['uno', 'dos', 'tres']) acks.push(await c.request('chat:send', { channelId: channel.id, roomId: null, content }));
    assert.deepEqual(acks.map((a) => a.error ?? 'ok'), ['ok', 'ok', SENDING_TOO_FAST]);
  });

  it('two connections per user: the third is refused', async () => {
    const user = await register(svc);
    await connect(user);
    await connect(user);
    const extra = new Client(svc.url, user.token);
    adopt(extra);
    await assert.rejects(extra.connected(), { message: 'too many connections' });
  });
});
