import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '../core/testing/hook';
import { useDragToMove } from './use-drag-to-move';

describe('dragging a member to another room', () => {
  let rows: HTMLElement;
  const onMove = vi.fn();
  /** Where each point lands: x below 100 is over room r1's chip, below 200 over room r2, else outside any row. */
  const at = (x: number) => rows.querySelector(x < 100 ? '[data-room-id="r1"] span' : x < 200 ? '[data-room-id="r2"]' : '#outside');
  const pointer = (type: 'pointermove' | 'pointerup', x = 0, y = 0) => act(() => void document.dispatchEvent(Object.assign(new Event(type), { clientX: x, clientY: y })));

  beforeEach(() => {
    rows = document.createElement('div');
    rows.innerHTML = '<div data-room-id="r1"><span></span></div><div data-room-id="r2"></div><div id="outside"></div>';
    document.body.appendChild(rows);
    document.elementFromPoint = vi.fn((x: number) => at(x));
    onMove.mockReset();
  });
  afterEach(() => rows.remove());

  const start = (current: string | null = 'r1') => {
    const hook = renderHook((room: string | null) => useDragToMove(room, onMove), current);
    act(() => hook.result.begin('u2', 'bob', { clientX: 50, clientY: 10 }));
    return hook;
  };

  it('begins only past 5 px, follows the pointer and moves the member when dropped on another room', () => {
    const hook = start();
    expect(hook.result.drag).toMatchObject({ userId: 'u2', username: 'bob', active: false, target: null });
    pointer('pointermove', 53, 13); // 4.2 px
    expect(hook.result.drag).toMatchObject({ active: false, target: null });
    pointer('pointermove', 150, 20);
    expect(hook.result.drag).toMatchObject({ active: true, x: 150, y: 20, target: 'r2' });
    pointer('pointermove', 54, 13); // back near the start: still a drag
    expect(hook.result.drag).toMatchObject({ active: true, target: null });
    pointer('pointermove', 150, 20);
    pointer('pointerup');
    expect(onMove).toHaveBeenCalledWith('u2', 'r1', 'r2');
    expect(hook.result.drag).toBeNull();
    pointer('pointermove', 160, 20); // listeners gone with the drag
    expect(hook.result.drag).toBeNull();
  });

  it.each([
    ['a click without moving', [] as number[]],
    ['a drop on the own room', [150, 60]],
    ['a drop outside the rows', [250]],
  ])('%s moves nobody', (_l, path) => {
    const hook = start();
    for (const x of path) pointer('pointermove', x, 20);
    pointer('pointerup');
    expect(onMove).not.toHaveBeenCalled();
    expect(hook.result.drag).toBeNull();
  });

  it('without a room of its own nothing is moved', () => {
    start(null);
    pointer('pointermove', 150, 20);
    pointer('pointerup');
    expect(onMove).not.toHaveBeenCalled();
  });
});
