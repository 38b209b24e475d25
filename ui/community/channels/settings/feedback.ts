import { useEffect, useRef, useState } from 'react';

/** The service's own message when it gave one, else the page's fallback. */
export const errorText = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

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
