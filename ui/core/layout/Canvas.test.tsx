import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Canvas, wheelZoomFactor } from './Canvas';
import { useLayoutStore } from './layoutStore';
import { registerModule } from './registry';
import { mountAsync, type Mounted } from '../testing/mount';

describe('wheel zoom', () => {
  it.each([
    [-100, 1.1],
    [100, 1 / 1.1],
    [0, null], // a sideways scroll
  ])('deltaY %d gives %s', (deltaY, factor) => expect(wheelZoomFactor(deltaY)).toBe(factor));
});

describe('panning with Space held', () => {
  let view: Mounted;
  let host: HTMLDivElement;
  let clicks: number;
  let unregister: () => void;
  const pointer = (type: string, target: Element | Document, x: number, y: number) =>
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y }));

  beforeEach(async () => {
    vi.stubGlobal('ResizeObserver', class { observe() {} disconnect() {} });
    clicks = 0;
    unregister = registerModule({
      id: 'probe', title: 'Probe', surface: 'canvas', origin: 'core', defaultSize: { width: 300, height: 200 }, closeOnChannelSwitch: false,
      component: () => <button data-probe onClick={() => clicks++}>row</button>,
    });
    useLayoutStore.setState({ modules: [], panX: 0, panY: 0, zoom: 1 });
    useLayoutStore.getState().openModule({ id: 'probe', type: 'probe', title: 'Probe', x: 100, y: 100 });
    view = await mountAsync(<Canvas />);
    host = view.host;
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' })));
  });
  afterEach(async () => {
    await act(async () => window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' })));
    view.unmount();
    unregister();
    vi.unstubAllGlobals();
  });

  it('moves the view and not the window when the title bar is dragged', async () => {
    await act(async () => {
      pointer('pointerdown', host.querySelector('.module-title')!, 200, 110);
      pointer('pointermove', document, 250, 140);
      pointer('pointerup', document, 250, 140);
    });
    const s = useLayoutStore.getState();
    expect(s.modules[0]).toMatchObject({ x: 100, y: 100 });
    expect(s).toMatchObject({ panX: 50, panY: 30 });
  });

  it('does not click what lies under the pointer at the end of the pan', async () => {
    const row = host.querySelector('[data-probe]') as HTMLButtonElement;
    await act(async () => {
      pointer('pointerdown', row, 200, 150);
      pointer('pointerup', document, 200, 150);
      row.click();
    });
    expect(clicks).toBe(0);
    await act(async () => new Promise((r) => setTimeout(r, 1)));
    await act(async () => window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' })));
    await act(async () => row.click());
    expect(clicks).toBe(1);
  });
});
