import { useRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { mount } from '../testing/mount';
import { useDismiss } from './use-dismiss';

function Popup({ open, onClose }: { open: boolean; onClose(): void }) {
  const box = useRef<HTMLDivElement>(null);
  useDismiss(open, box, onClose);
  return (
    <div>
      <div ref={box}>
        <button data-inside>inside</button>
      </div>
      <button data-outside>outside</button>
    </div>
  );
}

const press = (el: Element) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
const key = (k: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));

describe('useDismiss', () => {
  it.each([
    ['a press outside', (host: Element) => press(host.querySelector('[data-outside]')!), 1],
    ['a press inside', (host: Element) => press(host.querySelector('[data-inside]')!), 0],
    ['Escape', () => key('Escape'), 1],
    ['another key', () => key('Enter'), 0],
  ])('%s closes it %i time(s)', (_what, act, times) => {
    const onClose = vi.fn();
    const m = mount(<Popup open onClose={onClose} />);
    act(m.host);
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it('listens only while open, and not after unmounting', () => {
    const onClose = vi.fn();
    const m = mount(<Popup open={false} onClose={onClose} />);
    press(m.q('[data-outside]')!);
    key('Escape');
    expect(onClose).not.toHaveBeenCalled();
    m.render(<Popup open onClose={onClose} />);
    key('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    m.unmount();
    key('Escape');
    press(document.body);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('calls the latest close it was given', () => {
    const first = vi.fn();
    const second = vi.fn();
    const m = mount(<Popup open onClose={first} />);
    m.render(<Popup open onClose={second} />);
    key('Escape');
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
  });
});
