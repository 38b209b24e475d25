import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { openDatabase } from '../src/db.js';
import { checkMessage, MonotonicClock, pageSize, RateLimiter } from '../src/domain/messages.js';
import { createStores } from '../src/store/stores.js';

describe('message rules', () => {
  it('lets a burst through, then one send per refill interval, per key', () => {
    let t = 0;
    const limiter = new RateLimiter(3, 2, () => t);
    const takes = (n: number, key = 'a') => Array.from({ length: n }, () => limiter.take(key));
    const steps: [string, number, number, boolean[]][] = [
      ['burst', 0, 4, [true, true, true, false]],
      ['not yet refilled', 400, 1, [false]],
      ['one token after 500 ms', 500, 2, [true, false]],
      ['refills up to the burst only', 60_000, 4, [true, true, true, false]],
    ];
    for (const [label, at, n, expected] of steps) {
      t = at;
      assert.deepEqual(takes(n), expected, label);
    }
    assert.deepEqual(takes(3, 'b'), [true, true, true], 'another key has its own bucket');
  });

  it('trims texts, refuses empty and overlong ones, and caps page sizes', () => {
    assert.deepEqual(checkMessage('  a\nb  '), { ok: true, value: 'a\nb' });
    assert.equal(checkMessage(' \t\n').ok, false);
    assert.equal(checkMessage('x'.repeat(2000)).ok, true);
    assert.equal(checkMessage('x'.repeat(2001)).ok, false);
    assert.deepEqual([pageSize(undefined), pageSize(10), pageSize(5000)], [50, 10, 100]);
  });

  it('hands out strictly increasing times even within one millisecond or after a clock step back', () => {
    let t = 1000;
    const clock = new MonotonicClock(0, () => t);
    const seen = [clock.next(), clock.next()];
    t = 900;
    seen.push(clock.next());
    assert.deepEqual(seen, [1000, 1001, 1002]);
  });
});

describe('message storage', () => {
  it('keeps messages across a reopening and pages them through the index', () => {
    const dir = mkdtempSync(join(tmpdir(), 'zefra-msg-test-'));
    try {
      let db = openDatabase(dir);
      let stores = createStores(db);
      const user = stores.users.create('ana', null);
      const channel = stores.channels.create(user.id, 'Escuadra');
      for (let i = 0; i < 5; i++) stores.chat.add(channel.id, null, user.id, `m${i}`);
      db.close();

      db = openDatabase(dir);
      stores = createStores(db);
      const added = stores.chat.add(channel.id, null, user.id, 'after');
      const newest = stores.chat.page(channel.id, null, 3);
      assert.deepEqual(newest.messages.map((m) => m.content), ['m3', 'm4', 'after']);
      assert.ok(Date.parse(added.createdAt) > Date.parse(newest.messages[1]!.createdAt), 'times keep increasing after a restart');
      const plan = (db.prepare('EXPLAIN QUERY PLAN SELECT id FROM chat_messages WHERE scope = ? AND created_at < ? ORDER BY created_at DESC, id DESC LIMIT 51')
        .all('channel:x', 0) as { detail: string }[]).map((r) => r.detail).join(' | ');
      assert.match(plan, /USING (COVERING )?INDEX chat_messages_page/);
      assert.doesNotMatch(plan, /TEMP B-TREE/, 'no sort step');
      db.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
