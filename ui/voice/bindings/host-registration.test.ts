import { beforeEach, expect, it } from 'vitest';
import { defaultBindings } from './binding';
import { useBindingStore } from './bindingStore';
import { startGlobalKeyRegistration } from './host-registration';

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => useBindingStore.setState({ bindings: defaultBindings() }));

it('unregisters, then registers the key codes, at start and on every change; stopping unregisters', async () => {
  const calls: string[] = [];
  const stop = startGlobalKeyRegistration(
    { invoke: async (name, args) => void calls.push(args ? `${name} ${JSON.stringify(args.codes)}` : name), debug: () => {} },
    () => true,
  );
  await flush();
  useBindingStore.getState().assign({ kind: 'whisperAll' }, { type: 'key', code: 'KeyG', modifiers: ['alt'] });
  await flush();
  stop();
  await flush();
  useBindingStore.getState().assign({ kind: 'ptt' }, { type: 'key', code: 'KeyZ' });
  await flush();
  expect(calls).toEqual([
    'unregister_all_global_keys',
    'register_global_keys ["Backquote"]',
    'unregister_all_global_keys',
    'register_global_keys ["Backquote","KeyG"]',
    'unregister_all_global_keys',
  ]);
});

it('a failed registration is logged at debug level and nothing breaks; outside the host nothing is called', async () => {
  const logged: unknown[][] = [];
  const stop = startGlobalKeyRegistration(
    { invoke: (name) => (name === 'register_global_keys' ? Promise.reject('command register_global_keys not found') : Promise.reject('x')), debug: (...a) => logged.push(a) },
    () => true,
  );
  await flush();
  stop();
  await flush();
  expect(logged).toEqual([['[hotkeys] register_global_keys not available:', 'command register_global_keys not found']]);

  let called = false;
  startGlobalKeyRegistration({ invoke: async () => void (called = true), debug: () => {} }, () => false)();
  expect(called).toBe(false);
});
