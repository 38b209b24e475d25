import { useEffect, useRef, useState } from 'react';
import { apiErrorText } from '../../../core/api/client';

/** The service's own message when it gave one, else the page's fallback. */
export const errorText = apiErrorText;

/** A confirmation that clears itself after `ms`; a newer one restarts the clock. */
export function useFlash(): [string, (text: string, ms: number) => void] {
  const [text, setText] = useState('');
  const timer = useRef<number>();
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    text,
    (t, ms) => {
      setText(t);
      clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setText(''), ms);
    },
  ];
}
