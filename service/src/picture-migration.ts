// Databases from before pictures were stored apart hold them inline, as data URLs, in the owner's
// row. At start each is decoded and stored, and the row gets its URL; one that cannot be decoded
// stays inline as it was, so no picture is ever lost.
import { readPictureDataUrl, type PictureOwner } from './domain/pictures.js';
import { squareJpeg } from './imaging.js';
import type { Pictures } from './store/pictures.js';

interface MigrationLog {
  warn(obj: object, msg: string): void;
  info(obj: object, msg: string): void;
}

export async function moveInlinePictures(pictures: Pictures, log: MigrationLog): Promise<{ moved: number; kept: number }> {
  let moved = 0;
  let kept = 0;
  for (const owner of ['user', 'channel'] as PictureOwner[]) {
    for (const { id, url } of pictures.inlineDataUrls(owner)) {
      const bytes = readPictureDataUrl(url);
      let jpeg: Buffer | undefined;
      if (bytes.ok) {
        try {
          jpeg = await squareJpeg(bytes.value);
        } catch (err) {
          log.warn({ owner, id, err: (err as Error).message }, 'inline picture kept: it could not be decoded');
        }
      } else {
        log.warn({ owner, id, reason: bytes.error }, 'inline picture kept: it is not a picture data URL');
      }
      if (jpeg && pictures.replaceInline(owner, id, url, jpeg)) moved += 1;
      else kept += 1;
    }
  }
  if (moved || kept) log.info({ moved, kept }, 'inline pictures moved to the picture store');
  return { moved, kept };
}
