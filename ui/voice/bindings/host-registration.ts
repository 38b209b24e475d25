// Tells the desktop host which key codes to report while another program has the focus. Modifiers
// and mouse buttons are always reported; any other key only once registered here.
import { invoke, isHost } from '../../core/host';
import { registeredCodes } from './binding';
import { useBindingStore } from './bindingStore';

export interface RegistrationDeps {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  debug(...args: unknown[]): void;
}

const defaultDeps: RegistrationDeps = { invoke, debug: (...a) => console.debug(...a) };

/** Registers now and after every change of the bindings; the returned stop unregisters. */
export function startGlobalKeyRegistration(deps: RegistrationDeps = defaultDeps, inHost: () => boolean = isHost): () => void {
  if (!inHost()) return () => {};
  // Calls go out in order, so an older registration never lands after a newer one.
  let chain: Promise<unknown> = Promise.resolve();
  const queue = (step: () => Promise<unknown>) => (chain = chain.then(step, step));
  const register = () =>
    queue(async () => {
      await deps.invoke('unregister_all_global_keys').catch(() => {});
      await deps
        .invoke('register_global_keys', { codes: registeredCodes(useBindingStore.getState().bindings) })
        .catch((e) => deps.debug('[hotkeys] register_global_keys not available:', e));
    });
  register();
  const unsubscribe = useBindingStore.subscribe((s, prev) => {
    if (s.bindings !== prev.bindings) register();
  });
  return () => {
    unsubscribe();
    queue(() => deps.invoke('unregister_all_global_keys').catch(() => {}));
  };
}
