import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ConfigError, loadConfig } from '../src/config.js';
import { EVENT_BUDGETS, EventBudget, scaledBudgets, type BudgetClock } from '../src/realtime/event-budget.js';
import { portShares, PortBudget } from '../src/sfu/port-budget.js';

/** A clock that only moves when told, running the timers that fall due on the way. */
function fakeClock(): BudgetClock & { advance(ms: number): void } {
  let now = 1_000_000;
  let timers: { at: number; fn: () => void }[] = [];
  return {
    now: () => now,
    later(ms, fn) {
      timers.push({ at: now + ms, fn });
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.fn();
      }
      now = end;
    },
  };
}

const sizes = { cue: { burst: 3, perSecond: 2 }, join: { burst: 5, perSecond: 1 } };

describe('event budget', () => {
  it('takes a burst, then one per refill interval, per user and kind', () => {
    const cases: { name: string; steps: [advanceMs: number, user: string, kind: 'cue' | 'join'][]; want: boolean[] }[] = [
      { name: 'burst of 3, the 4th refused', steps: [[0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'cue']], want: [true, true, true, false] },
      { name: 'refills one per 500 ms', steps: [[0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'cue'], [499, 'a', 'cue'], [1, 'a', 'cue'], [0, 'a', 'cue']], want: [true, true, true, false, true, false] },
      { name: 'another user has a budget of their own', steps: [[0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'b', 'cue']], want: [true, true, true, true] },
      { name: 'another kind has a budget of its own', steps: [[0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'cue'], [0, 'a', 'join']], want: [true, true, true, true] },
      { name: 'a long pause refills no more than the burst', steps: [[0, 'a', 'join'], [60_000, 'a', 'join'], [0, 'a', 'join'], [0, 'a', 'join'], [0, 'a', 'join'], [0, 'a', 'join'], [0, 'a', 'join']], want: [true, true, true, true, true, true, false] },
    ];
    for (const c of cases) {
      const clock = fakeClock();
      const budget = new EventBudget(sizes, clock);
      const got = c.steps.map(([ms, user, kind]) => {
        clock.advance(ms);
        return budget.take(user, kind);
      });
      assert.deepEqual(got, c.want, c.name);
    }
  });

  it('a flood of 200 at once lets through the burst, then the refill rate', () => {
    for (const [kind, size] of Object.entries(EVENT_BUDGETS) as [keyof typeof EVENT_BUDGETS, { burst: number; perSecond: number }][]) {
      const clock = fakeClock();
      const budget = new EventBudget(EVENT_BUDGETS, clock);
      let passed = 0;
      for (let i = 0; i < 200; i++) if (budget.take('u', kind)) passed++;
      assert.equal(passed, Math.min(200, size.burst), kind);
      // A steady pace at the refill rate is never refused.
      clock.advance(Math.ceil(1000 / size.perSecond));
      let steady = 0;
      for (let s = 0; s < 10; s++) {
        if (budget.take('u', kind)) steady++;
        clock.advance(Math.ceil(1000 / size.perSecond));
      }
      assert.equal(steady, 10, `${kind} at its own pace`);
    }
  });

  it('scales every budget by the configured factor, keeping at least one send at once', () => {
    const cases: [string | undefined, number][] = [[undefined, 1], ['1000', 1000], ['0.5', 0.5]];
    for (const [text, scale] of cases) {
      const config = loadConfig(text === undefined ? {} : { ZEFRA_EVENT_BUDGET_SCALE: text });
      assert.equal(config.eventBudgetScale, scale);
    }
    for (const bad of ['0', '-1', 'x']) {
      assert.throws(() => loadConfig({ ZEFRA_EVENT_BUDGET_SCALE: bad }), ConfigError, bad);
    }
    assert.deepEqual(scaledBudgets(1000)['room:join'], { burst: 5000, perSecond: 1000 });
    assert.deepEqual(scaledBudgets(0.1)['ptt:beep'], { burst: 1, perSecond: 0.2 });
  });

  it('keeps only the latest state over the budget, and sends it once the budget allows', () => {
    const clock = fakeClock();
    const budget = new EventBudget(sizes, clock);
    const sent: string[] = [];
    const say = (v: string) => () => sent.push(v);
    const immediate = ['on', 'off', 'on', 'off', 'on', 'off'].map((v) => budget.latest('a', 'cue', 'room1', say(v)));
    assert.deepEqual(immediate, [true, true, true, false, false, false]);
    assert.deepEqual(sent, ['on', 'off', 'on']);
    assert.equal(budget.waitingCount(), 1, 'one waiting send, however many came');
    // A second subject waits on its own; the last word of each is what goes out.
    budget.latest('a', 'cue', 'room2', say('room2 on'));
    clock.advance(499);
    assert.deepEqual(sent, ['on', 'off', 'on']);
    clock.advance(1);
    assert.equal(sent.length, 4);
    assert.equal(sent[3], 'off');
    clock.advance(500);
    assert.deepEqual(sent.slice(4), ['room2 on']);
    assert.equal(budget.waitingCount(), 0);
    // Sent in order: nothing newer overtakes one still waiting.
    const clock2 = fakeClock();
    const b2 = new EventBudget({ s: { burst: 1, perSecond: 5 } }, clock2);
    const order: number[] = [];
    b2.latest('a', 's', '', () => order.push(1));
    b2.latest('a', 's', '', () => order.push(2));
    clock2.advance(150);
    b2.latest('a', 's', '', () => order.push(3));
    clock2.advance(50);
    b2.latest('a', 's', '', () => order.push(4));
    clock2.advance(200);
    assert.deepEqual(order, [1, 3, 4]);
  });
});

describe('media port shares', () => {
  it('shares the range so that the given number of users is served', () => {
    const cases: [range: [number, number], minUsers: number, cap: number, want: { total: number; perUser: number; perAddress: number }][] = [
      [[40000, 40039], 8, 20, { total: 40, perUser: 5, perAddress: 10 }],
      [[40000, 40039], 1, 20, { total: 40, perUser: 20, perAddress: 20 }],
      [[40000, 44999], 16, 20, { total: 5000, perUser: 20, perAddress: 1250 }],
      // Never below a send and a receive transport, never above the range.
      [[40000, 40009], 100, 20, { total: 10, perUser: 2, perAddress: 2 }],
      [[40000, 40000], 1, 20, { total: 1, perUser: 1, perAddress: 1 }],
    ];
    for (const [[min, max], minUsers, cap, want] of cases) assert.deepEqual(portShares(min, max, minUsers, cap), want, `${min}-${max} / ${minUsers}`);
  });

  it('refuses past a user share, an address share and the range, and gives back on release', () => {
    const budget = new PortBudget({ total: 6, perUser: 2, perAddress: 4 });
    const a = { userId: 'a', address: '10.0.0.1' };
    const b = { userId: 'b', address: '10.0.0.1' };
    const c = { userId: 'c', address: '10.0.0.1' };
    const d = { userId: 'd', address: '10.0.0.2' };
    const e = { userId: 'e', address: '10.0.0.3' };
    const steps: [typeof a, 'take' | 'release', ReturnType<PortBudget['take']> | undefined][] = [
      [a, 'take', null], [a, 'take', null], [a, 'take', 'user'],
      [b, 'take', null], [b, 'take', null],
      [c, 'take', 'address'],
      [d, 'take', null], [d, 'take', null],
      [e, 'take', 'range'],
      [a, 'release', undefined],
      [c, 'take', null],
      [e, 'take', 'range'],
    ];
    steps.forEach(([who, op, want], i) => {
      if (op === 'release') budget.release(who);
      else assert.equal(budget.take(who), want, `step ${i}: ${who.userId}`);
    });
    assert.deepEqual(budget.heldBy(c), { user: 1, address: 4, total: 6 });
    // Releasing what was never taken counts nothing.
    budget.release(e);
    assert.deepEqual(budget.heldBy(e), { user: 0, address: 0, total: 6 });
  });
});
