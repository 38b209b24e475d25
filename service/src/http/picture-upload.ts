import type { Checked } from '../domain/validation.js';
import { PICTURE_ERRORS, PICTURE_UPLOAD_MAX_CHARS, readPictureDataUrl } from '../domain/pictures.js';
import { PictureDecodeError, squareJpeg } from '../imaging.js';
import type { PictureChange } from '../store/pictures.js';
import { badRequest } from './errors.js';

/** Route option for the requests that carry a picture: an upload may be larger than other bodies. */
export const PICTURE_BODY_LIMIT = PICTURE_UPLOAD_MAX_CHARS + 64 * 1024;

/**
 * What a picture field of a request asks for. A data URL is decoded and re-encoded (the upload is
 * never kept as sent); other text goes through the field's own URL rule; null removes the picture.
 * `current` is what the record already says: sending it back changes nothing.
 */
export async function readPictureChange(
  raw: string | null,
  current: string | null,
  checkUrl: (raw: string) => Checked<string | null>,
): Promise<PictureChange | undefined> {
  if (raw === null) return { url: null };
  if (raw === current) return undefined;
  if (!raw.startsWith('data:')) {
    const url = checkUrl(raw);
    if (!url.ok) throw badRequest(url.error);
    return { url: url.value };
  }
  const bytes = readPictureDataUrl(raw);
  if (!bytes.ok) throw badRequest(bytes.error);
  try {
    return { bytes: await squareJpeg(bytes.value) };
  } catch (err) {
    if (err instanceof PictureDecodeError) throw badRequest(err.tooLarge ? PICTURE_ERRORS.tooLarge : PICTURE_ERRORS.notPicture);
    throw err;
  }
}
