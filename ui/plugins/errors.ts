// Texts shared by the plugin stores.
export const NO_SESSION = 'Sesión no disponible';

/** A failure's own words for a screen: an Error's message, anything else as text. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
