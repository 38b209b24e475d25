import { act, createRef } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it, vi } from 'vitest';
import { ImageFileInput } from './ImageFileInput';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it('hands over the chosen picture, and nothing when the pick is cancelled', () => {
  const host = document.createElement('div');
  const root = createRoot(host);
  const onFile = vi.fn();
  const ref = createRef<HTMLInputElement>();
  act(() => root.render(<ImageFileInput ref={ref} onFile={onFile} />));
  const input = ref.current!;
  expect([input.type, input.accept, input.hidden]).toEqual(['file', 'image/*', true]);

  const file = new File(['x'], 'a.png', { type: 'image/png' });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  act(() => input.dispatchEvent(new Event('change', { bubbles: true })));
  expect(onFile).toHaveBeenCalledWith(file);

  Object.defineProperty(input, 'files', { value: [], configurable: true });
  act(() => input.dispatchEvent(new Event('change', { bubbles: true })));
  expect(onFile).toHaveBeenCalledOnce();
  act(() => root.unmount());
});
