import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { mount } from '../core/testing/mount';
import { HANDSHAKE_TEXT, PluginFrame } from './PluginFrame';
import { fakeDeps, testManifest } from './testing/fakeBridge';

const manifest = testManifest({ name: 'Tripulación', entry: 'app/index.html?v=1' });
const { deps } = fakeDeps();

function show() {
  const view = mount(<PluginFrame manifest={manifest} baseUrl="http://127.0.0.1:8788/tech.zefra.probe/1.0.0/" channelId="c1" deps={deps} />);
  const frame = () => view.q<HTMLIFrameElement>('iframe');
  const phase = () => view.q('[data-plugin-frame]')?.getAttribute('data-phase');
  const say = (data: unknown, source: Window | null = frame()?.contentWindow ?? null) =>
    act(() => {
      window.dispatchEvent(new MessageEvent('message', { data, source }));
    });
  const button = () => view.qa('button').find((b) => b.textContent === 'Recargar plugin');
  return { view, frame, phase, say, button };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('frames the entry under the base with scripts and forms only, titled with the name', () => {
  const { frame, phase, view } = show();
  const f = frame()!;
  expect(f.getAttribute('src')).toBe('http://127.0.0.1:8788/tech.zefra.probe/1.0.0/app/index.html?v=1');
  expect(f.getAttribute('sandbox')).toBe('allow-scripts allow-forms');
  expect(f.title).toBe('Tripulación');
  expect(phase()).toBe('loading');
  expect(view.host.textContent).toContain('Cargando Tripulación…');
});

it('runs after "ready", answered with "init", and a later handshake time-out changes nothing', () => {
  const { frame, phase, say, view } = show();
  const post = vi.spyOn(frame()!.contentWindow!, 'postMessage').mockImplementation(() => {});
  say({ zefra: 'ready' }, window);
  expect(phase()).toBe('loading');
  say({ zefra: 'ready' });
  expect(phase()).toBe('running');
  expect(post.mock.calls[0]).toEqual([expect.objectContaining({ zefra: 'init', apiVersion: 1 }), '*']);
  act(() => {
    vi.advanceTimersByTime(20_000);
  });
  expect(phase()).toBe('running');
  expect(view.host.textContent).not.toContain('Cargando');
});

it('shows the handshake error after 15 s and starts over with a new frame on "Recargar plugin"', () => {
  const { frame, phase, view, button } = show();
  const first = frame();
  act(() => {
    vi.advanceTimersByTime(14_999);
  });
  expect(phase()).toBe('loading');
  act(() => {
    vi.advanceTimersByTime(1);
  });
  expect(phase()).toBe('error');
  expect(frame()).toBeNull();
  expect(view.host.textContent).toContain('No se pudo cargar el plugin');
  expect(view.host.textContent).toContain(HANDSHAKE_TEXT);
  act(() => button()!.click());
  expect(phase()).toBe('loading');
  expect(frame()).not.toBeNull();
  expect(frame()).not.toBe(first);
  // The new attempt gets its own 15 seconds.
  act(() => {
    vi.advanceTimersByTime(14_999);
  });
  expect(phase()).toBe('loading');
});

it('shows a crash with its message and reloads into a working frame', () => {
  const { frame, phase, say, view, button } = show();
  say({ zefra: 'ready' });
  say({ zefra: 'crash', message: 'TypeError: x is undefined' });
  expect(phase()).toBe('crashed');
  expect(view.host.textContent).toContain('El plugin crasheó');
  expect(view.host.textContent).toContain('TypeError: x is undefined');
  act(() => button()!.click());
  expect(phase()).toBe('loading');
  say({ zefra: 'ready' });
  expect(phase()).toBe('running');
  expect(frame()).not.toBeNull();
});

it('stops listening when unmounted', () => {
  const add = vi.spyOn(window, 'addEventListener');
  const remove = vi.spyOn(window, 'removeEventListener');
  const { view } = show();
  const listener = add.mock.calls.find((c) => c[0] === 'message')![1];
  view.unmount();
  expect(remove).toHaveBeenCalledWith('message', listener);
  vi.restoreAllMocks();
});
