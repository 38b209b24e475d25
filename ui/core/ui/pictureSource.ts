import { apiBaseUrl } from '../config';

export const PICTURE_URL_MAX = 4096;
export const PICTURE_DATA_URL_MAX = 200_000;

function originOf(base: string): string | null {
  try {
    return new URL(base).origin;
  } catch {
    return null;
  }
}

/**
 * What an image element may load for a picture URL of a record, or null for the initial letter.
 * Shown: https URLs, image data URLs and blob URLs within their limits, and pictures the service
 * stores itself: a path on its origin (what it sends now), resolved against it, or an absolute URL
 * on that origin (plain http on a development service).
 */
export function pictureSource(url: string | null | undefined, serviceBase: string = apiBaseUrl): string | null {
  if (!url) return null;
  if (url.startsWith('data:image/')) return url.length <= PICTURE_DATA_URL_MAX ? url : null;
  if (url.startsWith('blob:')) return url;
  if (url.length > PICTURE_URL_MAX) return null;
  if (url.startsWith('https://')) return url;
  const service = originOf(serviceBase);
  if (!service) return null;
  // A path resolves on the service; "//host" or "/\host" would leave it, which the origin check catches.
  const isPath = url.startsWith('/');
  if (!isPath && !url.startsWith('http://')) return null;
  let resolved: URL;
  try {
    resolved = new URL(url, `${service}/`);
  } catch {
    return null;
  }
  return resolved.origin === service ? resolved.href : null;
}

/**
 * Picture URLs for programs outside the interface (companions): service paths made absolute,
 * anything else as the record had it.
 */
export function absolutePictureUrl(url: string | null | undefined, serviceBase: string = apiBaseUrl): string | null {
  if (!url) return null;
  if (!url.startsWith('/')) return url;
  return pictureSource(url, serviceBase);
}
