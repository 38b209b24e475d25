// Where the chat list stands: it follows new messages while the user reads near the bottom and
// counts them otherwise; older pages go in above without moving what is being read.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

/** Closer than this to the bottom, a new message scrolls the list down. */
export const FOLLOW_WITHIN = 200;
/** Closer than this, the user is at the bottom: nothing is unseen. */
export const AT_BOTTOM_WITHIN = 80;

export interface ChatScroll {
  listRef: React.RefObject<HTMLDivElement>;
  /** New messages that arrived while the user read further up. */
  unseen: number;
  onScroll(): void;
  toBottom(): void;
  /** Call before asking for an older page, so the view stays on what was shown. */
  holdPlace(): void;
}

export function useChatScroll({ newest, oldest, loading }: { newest: string | undefined; oldest: string | undefined; loading: boolean }): ChatScroll {
  const listRef = useRef<HTMLDivElement>(null);
  const distance = useRef(0);
  const [unseen, setUnseen] = useState(0);
  const prependFrom = useRef<number | null>(null);

  const toBottom = useCallback(() => {
    const el = listRef.current;
    if (el) el.scrollTop = el.scrollHeight;
    distance.current = 0;
    setUnseen(0);
  }, []);

  useLayoutEffect(() => {
    if (!newest) return;
    if (distance.current < FOLLOW_WITHIN) toBottom();
    else setUnseen((n) => n + 1);
  }, [newest, toBottom]);

  // Older messages go in above: keep what the user was looking at in place. A failed page only
  // ends the loading, and the mark goes with it.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (loading) return;
    if (el && prependFrom.current !== null) el.scrollTop += el.scrollHeight - prependFrom.current;
    prependFrom.current = null;
  }, [oldest, loading]);

  // Coming back to a window left at the bottom (shown again, or the app visible again) goes to the bottom.
  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const back = () => {
      if (el.offsetParent !== null && document.visibilityState === 'visible' && distance.current < AT_BOTTOM_WITHIN) toBottom();
    };
    document.addEventListener('visibilitychange', back);
    let observer: IntersectionObserver | undefined;
    if (typeof IntersectionObserver !== 'undefined') {
      observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && back());
      observer.observe(el);
    }
    return () => {
      document.removeEventListener('visibilitychange', back);
      observer?.disconnect();
    };
  }, [toBottom]);

  const onScroll = useCallback(() => {
    const el = listRef.current;
    if (!el) return;
    distance.current = el.scrollHeight - el.scrollTop - el.clientHeight;
    if (distance.current < AT_BOTTOM_WITHIN) setUnseen(0);
  }, []);

  const holdPlace = useCallback(() => {
    prependFrom.current = listRef.current?.scrollHeight ?? null;
  }, []);

  return { listRef, unseen, onScroll, toBottom, holdPlace };
}
