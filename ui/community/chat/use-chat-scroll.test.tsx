import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { mount, type Mounted } from '../../core/testing/mount';
import { useChatScroll, type ChatScroll } from './use-chat-scroll';

interface Shown {
  newest?: string;
  oldest?: string;
  loading?: boolean;
}

let scroll: ChatScroll;
function List({ newest, oldest, loading = false }: Shown) {
  scroll = useChatScroll({ newest, oldest, loading });
  return <div data-list ref={scroll.listRef} onScroll={scroll.onScroll} />;
}

let view: Mounted;
let el: HTMLElement;
let height: number;
const show = (s: Shown) => view.render(<List {...s} />);
/** The user scrolls to `top` in a 300-pixel view. */
const scrollTo = (top: number) =>
  act(() => {
    el.scrollTop = top;
    el.dispatchEvent(new Event('scroll'));
  });

beforeEach(() => {
  view = mount(<List />);
  el = view.q('[data-list]')!;
  height = 1000;
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => height });
  Object.defineProperty(el, 'clientHeight', { configurable: true, value: 300 });
});

describe('following new messages', () => {
  it.each([
    ['within 200 px of the bottom: follows', 510, [0, 0], 1000],
    ['further up: counts them and stays', 490, [1, 2], 490],
  ])('%s', (_l, top, counts, finalTop) => {
    show({ newest: 'a' });
    scrollTo(top);
    show({ newest: 'b' });
    const first = scroll.unseen;
    show({ newest: 'c' });
    expect([first, scroll.unseen]).toEqual(counts);
    expect(el.scrollTop).toBe(finalTop);
  });

  it('the count goes with a jump to the bottom, or with scrolling within 80 px of it', () => {
    show({ newest: 'a' });
    scrollTo(100);
    show({ newest: 'b' });
    expect(scroll.unseen).toBe(1);
    act(() => scroll.toBottom());
    expect([el.scrollTop, scroll.unseen]).toEqual([1000, 0]);
    scrollTo(100);
    show({ newest: 'c' });
    scrollTo(619); // 81 px away
    expect(scroll.unseen).toBe(1);
    scrollTo(621);
    expect(scroll.unseen).toBe(0);
  });

  it('coming back to the app while at the bottom goes to the bottom; read further up it does not', () => {
    show({ newest: 'a' });
    scrollTo(650);
    height = 1200; // grew while hidden
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    // jsdom lays nothing out, so the list counts as hidden (no offsetParent): it stays put
    expect(el.scrollTop).toBe(650);
    Object.defineProperty(el, 'offsetParent', { configurable: true, value: document.body });
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(el.scrollTop).toBe(1200);
    scrollTo(100);
    height = 1500;
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(el.scrollTop).toBe(100);
  });
});

describe('older pages', () => {
  it.each([
    ['a page arrives above: the view moves down by what was added', 'a', 1400, 100 + 400],
    ['the page fails: the view stays', 'c', 1000, 100],
  ])('%s', (_l, oldestAfter, heightAfter, top) => {
    show({ newest: 'z', oldest: 'c' });
    scrollTo(100);
    scroll.holdPlace();
    show({ newest: 'z', oldest: 'c', loading: true });
    height = heightAfter;
    show({ newest: 'z', oldest: oldestAfter, loading: false });
    expect(el.scrollTop).toBe(top);
    // The mark is gone with the page: later changes move nothing.
    height += 100;
    show({ newest: 'z', oldest: 'y', loading: false });
    expect(el.scrollTop).toBe(top);
  });
});
