// Turns an uploaded picture into the small square JPEG that is stored and served.
import sharp from 'sharp';
import { PICTURE_MAX_PIXELS, PICTURE_SIDE, sniffPictureType } from './domain/pictures.js';

// Decoded pixels are not kept between calls: each picture is read once.
sharp.cache(false);

const DECODABLE = new Set(['png', 'jpeg', 'gif', 'webp']);
/** What a transparent picture is laid on: the interface's dark surface. */
const BACKGROUND = '#18181b';

export class PictureDecodeError extends Error {
  constructor(message: string, readonly tooLarge = false) {
    super(message);
  }
}

/**
 * Decodes the first frame, applies the camera's orientation, crops the centre square and encodes
 * a PICTURE_SIDE square JPEG without metadata. Truncated or damaged files are refused, not guessed at.
 */
export async function squareJpeg(bytes: Buffer): Promise<Buffer> {
  // Formats the library could also read (SVG with its scripts and external references, TIFF, PDF…)
  // never reach it.
  if (!sniffPictureType(bytes)) throw new PictureDecodeError('not a png, jpeg, gif or webp picture');
  try {
    const input = sharp(bytes, { failOn: 'warning', limitInputPixels: PICTURE_MAX_PIXELS, animated: false });
    const { format } = await input.metadata();
    if (!format || !DECODABLE.has(format)) throw new PictureDecodeError(`unexpected format ${format ?? 'unknown'}`);
    return await input
      .rotate()
      .resize(PICTURE_SIDE, PICTURE_SIDE, { fit: 'cover', position: 'centre' })
      .flatten({ background: BACKGROUND })
      .jpeg({ quality: 85, mozjpeg: true })
      .toBuffer();
  } catch (err) {
    if (err instanceof PictureDecodeError) throw err;
    const message = (err as Error).message;
    throw new PictureDecodeError(message, /pixel limit/i.test(message));
  }
}
