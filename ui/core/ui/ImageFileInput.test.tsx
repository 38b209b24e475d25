import { act, createRef } from 'react';
import { expect, it, vi } from 'vitest';
import { ImageFileInput } from './ImageFileInput';
import { mount } from '../testing/mount';

it('hands over the chosen picture, and nothing when the pick is cancelled', () => {
  const onFile = vi.fn();
  const ref = createRef<HTMLInputElement>();
  const { unmount } = mount(<ImageFileInput ref={ref} onFile={onFile} />);
  const input = ref.current!;
  expect([input.type, input.accept, input.hidden]).toEqual(['file', 'image/*', true]);

  const file = new File(['x'], 'a.png', { type: 'image/png' });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  act(() => input.dispatchEvent(new Event('change', { bubbles: true })));
  expect(onFile).toHaveBeenCalledWith(file);

  Object.defineProperty(input, 'files', { value: [], configurable: true });
  act(() => input.dispatchEvent(new Event('change', { bubbles: true })));
  expect(onFile).toHaveBeenCalledOnce();
  unmount();
});
