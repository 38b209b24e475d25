// Pictures sent as data URLs: reading them, recognising their format from the bytes, and the
// URLs the stored copies are served under. No I/O here.
import { createHash } from 'node:crypto';
import type { Checked } from './validation.js';

/** Stored pictures are squares of this side, in pixels. */
export const PICTURE_SIDE = 256;
/** An upload is re-encoded, so it may be far larger than what is kept; the body limit follows from this. */
export const PICTURE_UPLOAD_MAX_CHARS = 8_000_000;
/** Decoding is refused above this many pixels (a small file can declare a huge canvas). */
export const PICTURE_MAX_PIXELS = 50_000_000;

export type PictureType = 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp';

const startsWith = (bytes: Uint8Array, sig: number[], at = 0) =>
  bytes.length >= at + sig.length && sig.every((b, i) => bytes[at + i] === b);

/** The raster format the bytes carry, by their signature; anything else (SVG, text, HTML) is null. */
export function sniffPictureType(bytes: Uint8Array): PictureType | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (startsWith(bytes, [0x47, 0x49, 0x46, 0x38]) && (bytes[4] === 0x37 || bytes[4] === 0x39) && bytes[5] === 0x61) return 'image/gif';
  if (startsWith(bytes, [0x52, 0x49, 0x46, 0x46]) && startsWith(bytes, [0x57, 0x45, 0x42, 0x50], 8)) return 'image/webp';
  return null;
}

export const PICTURE_ERRORS = {
  tooLarge: 'La imagen es demasiado grande',
  notDataUrl: 'La imagen debe ser un data URL de imagen (png, jpeg, gif o webp)',
  svg: 'Las imágenes SVG no se aceptan: usá png, jpeg, gif o webp',
  notPicture: 'El archivo no es una imagen png, jpeg, gif o webp válida',
} as const;

const DATA_URL = /^data:([^,;]*)((?:;[^,;]*)*?);base64,([A-Za-z0-9+/]*={0,2})$/i;
const RASTER_TYPES = new Set(['image/png', 'image/jpeg', 'image/jpg', 'image/gif', 'image/webp']);

/**
 * The bytes of a picture data URL. Only base64 raster pictures pass, and the bytes must be of a
 * raster format whatever the URL declares: a declared type is the sender's word, the signature is not.
 */
export function readPictureDataUrl(raw: string): Checked<Buffer> {
  if (raw.length > PICTURE_UPLOAD_MAX_CHARS) return { ok: false, error: PICTURE_ERRORS.tooLarge };
  const match = DATA_URL.exec(raw);
  if (!match) return { ok: false, error: PICTURE_ERRORS.notDataUrl };
  const declared = match[1]!.toLowerCase();
  if (declared.startsWith('image/svg')) return { ok: false, error: PICTURE_ERRORS.svg };
  if (!RASTER_TYPES.has(declared)) return { ok: false, error: PICTURE_ERRORS.notDataUrl };
  const bytes = Buffer.from(match[3]!, 'base64');
  if (!sniffPictureType(bytes)) return { ok: false, error: PICTURE_ERRORS.notPicture };
  return { ok: true, value: bytes };
}

/** A short, stable name for one picture's bytes: a new picture gets a new URL, the same one keeps it. */
export function pictureVersion(bytes: Uint8Array): string {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 16);
}

export type PictureOwner = 'user' | 'channel';

/** Where a stored picture is served, relative to the service origin. */
export function picturePath(owner: PictureOwner, id: string, version: string): string {
  const base = owner === 'user' ? `/api/users/${encodeURIComponent(id)}/avatar` : `/api/channels/${encodeURIComponent(id)}/image`;
  return `${base}?v=${version}`;
}
