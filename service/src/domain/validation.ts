// Value rules shared by the REST routes and the realtime handlers.

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

const ok = <T>(value: T): Checked<T> => ({ ok: true, value });
const fail = <T>(error: string): Checked<T> => ({ ok: false, error });

// Control characters are what this pattern is for.
// eslint-disable-next-line no-control-regex -- names and texts must not carry them
const CONTROL = /[\u0000-\u001f\u007f]/;

/**
 * Format and control characters (zero-width spaces and joiners, bidirectional overrides and
 * isolates, C0 and C1 controls): invisible, they let one name pass for another.
 */
export const INVISIBLE_OR_CONTROL = /\p{Cf}|\p{Cc}/u;
/** The same rule as a JSON schema pattern, for names that arrive in realtime payloads. */
export const VISIBLE_NAME_PATTERN = '^[^\\p{Cf}\\p{Cc}]*$';

export const AVATAR_HTTPS_MAX = 4096;
export const AVATAR_DATA_MAX = 200_000;
export const CHANNEL_IMAGE_MAX = 200_000;

export function checkUsername(raw: string): Checked<string> {
  const name = raw.trim();
  if (name.length < 3 || name.length > 32) return fail('El nombre de usuario debe tener entre 3 y 32 caracteres');
  if (INVISIBLE_OR_CONTROL.test(name)) return fail('El nombre de usuario contiene caracteres invisibles o de control, que no se permiten');
  return ok(name);
}

export function checkPassword(raw: string): Checked<string> {
  if (raw.length < 8) return fail('La contraseña debe tener al menos 8 caracteres');
  if (raw.length > 256) return fail('La contraseña es demasiado larga');
  return ok(raw);
}

// Raster formats only: an SVG data URL can carry script when opened directly.
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/]+={0,2}$/;
const DATA_JPEG = /^data:image\/jpeg;base64,[A-Za-z0-9+/]+={0,2}$/;

export function checkAvatarUrl(raw: string | null): Checked<string | null> {
  if (raw === null) return ok(null);
  if (raw.startsWith('data:')) {
    if (raw.length > AVATAR_DATA_MAX) return fail('La imagen es demasiado grande');
    if (!DATA_IMAGE.test(raw)) return fail('La imagen debe ser un data URL de imagen (png, jpeg, gif o webp)');
    return ok(raw);
  }
  if (raw.length > AVATAR_HTTPS_MAX) return fail('La URL de la imagen es demasiado larga');
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return fail('La URL de la imagen no es válida');
  }
  if (url.protocol !== 'https:' || CONTROL.test(raw) || /\s/.test(raw)) {
    return fail('La imagen debe ser una URL https o un data URL de imagen');
  }
  return ok(raw);
}

export function checkChannelImage(raw: string | null): Checked<string | null> {
  if (raw === null) return ok(null);
  if (raw.length > CHANNEL_IMAGE_MAX) return fail('La imagen es demasiado grande');
  if (!DATA_JPEG.test(raw)) return fail('La imagen del canal debe ser un data URL JPEG');
  return ok(raw);
}

export function checkName(raw: string, max: number, what: string): Checked<string> {
  const name = raw.trim();
  if (name.length < 1 || name.length > max) return fail(`${what} debe tener entre 1 y ${max} caracteres`);
  if (INVISIBLE_OR_CONTROL.test(name)) return fail(`${what} contiene caracteres invisibles o de control, que no se permiten`);
  return ok(name);
}

export function checkColor(raw: string | null): Checked<string | null> {
  if (raw === null) return ok(null);
  if (!/^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(raw)) return fail('El color debe ser un hex CSS (#rrggbb)');
  return ok(raw.toLowerCase());
}

/** Session ids of the sign-in broker are client-made UUIDs; anything else is refused. */
export function checkSessionId(raw: unknown): Checked<string> {
  if (typeof raw !== 'string' || !/^[A-Za-z0-9_-]{16,128}$/.test(raw)) return fail('session_id inválido');
  return ok(raw);
}
