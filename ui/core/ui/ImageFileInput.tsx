import { forwardRef } from 'react';

/**
 * A hidden picker for one picture, opened by a button that clicks it. The value is cleared after
 * each pick so the same file can be chosen again.
 */
export const ImageFileInput = forwardRef<HTMLInputElement, { onFile(file: File): void }>(function ImageFileInput({ onFile }, ref) {
  return (
    <input
      ref={ref}
      type="file"
      accept="image/*"
      hidden
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) onFile(file);
      }}
    />
  );
});
