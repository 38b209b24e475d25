// The clock the calendar sorts and labels by, moved on every 30 seconds.
import { useEffect, useState } from 'react';

export const CLOCK_MS = 30_000;

export function useNow(every = CLOCK_MS): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), every);
    return () => clearInterval(timer);
  }, [every]);
  return now;
}
