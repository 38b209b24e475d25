// Hooks under test run inside a mounted probe component; the latest result is read after each act().
import { mount } from './mount';

export interface HookHandle<P, T> {
  /** What the hook returned on its latest render. */
  readonly result: T;
  /** Renders again with new arguments. */
  rerender(props: P): void;
  unmount(): void;
}

export function renderHook<T, P = undefined>(use: (props: P) => T, props?: P): HookHandle<P, T> {
  let latest: { value: T } | null = null;
  function Probe({ p }: { p: P }) {
    latest = { value: use(p) };
    return null;
  }
  const m = mount(<Probe p={props as P} />);
  return {
    get result() {
      if (!latest) throw new Error('the hook has not rendered');
      return latest.value;
    },
    rerender: (next) => m.render(<Probe p={next} />),
    unmount: () => m.unmount(),
  };
}
