// Page numbers of a shown document: whole numbers from 1, at most the page count once it is known.

/** The page to show for a request, or null when the request is no page number at all. */
export function clampPage(page: unknown, count: number | null): number | null {
  if (typeof page !== 'number' || !Number.isInteger(page)) return null;
  const low = Math.max(1, page);
  return count !== null && count >= 1 ? Math.min(low, count) : low;
}

/** Arrow keys turn pages: Right and Down forward, Left and Up back. */
export function pageStep(key: string): 1 | -1 | 0 {
  if (key === 'ArrowRight' || key === 'ArrowDown') return 1;
  if (key === 'ArrowLeft' || key === 'ArrowUp') return -1;
  return 0;
}
