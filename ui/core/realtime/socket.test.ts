import { afterEach, describe, expect, it } from 'vitest';
import { getSocket, onSocket, setSocket } from './socket';
import { attachRealtimeListeners, registerRealtimeListener } from './listeners';
import { fakeSocket } from './fakeSocket';


afterEach(() => setSocket(null));

describe('socket registry', () => {
  it('calls observers on set and at once when a socket exists', () => {
    const s = fakeSocket();
    setSocket(s.socket);
    const seen: unknown[] = [];
    onSocket((x) => seen.push(x));
    expect(seen).toEqual([s.socket]);
    setSocket(null);
    expect(getSocket()).toBeNull();
    expect(seen).toHaveLength(1);
  });
});


describe('realtime listener registry', () => {
  const removers: (() => void)[] = [];
  afterEach(() => removers.splice(0).forEach((r) => r()));

  it('attaches listeners of one event by order key, then in registration order', () => {
    const calls: string[] = [];
    removers.push(
      registerRealtimeListener('x', () => calls.push('late-default')),
      registerRealtimeListener('x', () => calls.push('first'), 10),
      registerRealtimeListener('x', () => calls.push('second-default')),
      registerRealtimeListener('y', () => calls.push('other event')),
    );
    const s = fakeSocket();
    attachRealtimeListeners(s.socket);
    s.fire('x');
    expect(calls).toEqual(['first', 'late-default', 'second-default']);
  });

  it('gives a late registration to the open connection and takes it away on removal', () => {
    const s = fakeSocket();
    setSocket(s.socket);
    let count = 0;
    const remove = registerRealtimeListener('z', () => count++);
    s.fire('z');
    remove();
    s.fire('z');
    expect(count).toBe(1);
    const next = fakeSocket();
    attachRealtimeListeners(next.socket);
    next.fire('z');
    expect(count).toBe(1);
  });
});
