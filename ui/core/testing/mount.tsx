// Component tests mount into jsdom one way: a container in the document, a React root, act()
// around every render, and both gone at the end of the test.
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  host: HTMLDivElement;
  /** Renders (again) into the same root. */
  render(node: ReactNode): void;
  /** Renders inside an async act(), so that promises the first effects start have settled after it. */
  renderAsync(node: ReactNode): Promise<void>;
  /** The first element matching `selector` in the mounted tree, or null. */
  q<K extends keyof HTMLElementTagNameMap>(selector: K): HTMLElementTagNameMap[K] | null;
  q<E extends Element = HTMLElement>(selector: string): E | null;
  /** Every element matching `selector` in the mounted tree. */
  qa<K extends keyof HTMLElementTagNameMap>(selector: K): HTMLElementTagNameMap[K][];
  qa<E extends Element = HTMLElement>(selector: string): E[];
  /** Unmounts now; a later call, or the one at the end of the test, does nothing. */
  unmount(): void;
}

const mounted = new Set<Mounted>();

/** Mounts `node` (when given); whatever is still mounted at the end of a test is unmounted then. */
export function mount(node?: ReactNode): Mounted {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  const m: Mounted = {
    host,
    render: (next) => act(() => root.render(next)),
    renderAsync: (next) => act(async () => root.render(next)),
    q: (selector: string) => host.querySelector(selector),
    qa: (selector: string) => [...host.querySelectorAll(selector)],
    unmount() {
      if (!mounted.delete(m)) return;
      act(() => root.unmount());
      host.remove();
    },
  } as Mounted;
  mounted.add(m);
  if (node !== undefined) m.render(node);
  return m;
}

/** mount() with the first render inside an async act(). */
export async function mountAsync(node: ReactNode): Promise<Mounted> {
  const m = mount();
  await m.renderAsync(node);
  return m;
}

/** Lets pending promises and zero-delay timers run, inside act(). Needs real timers. */
export const settle = () => act(async () => new Promise<void>((r) => setTimeout(r, 0)));

afterEach(() => {
  for (const m of [...mounted]) m.unmount();
});
