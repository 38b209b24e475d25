// Where a plugin's files are: its manifest's relative paths resolved against its base URL.
import type { PluginManifest } from './manifest';

/** A base URL without trailing slashes, as installs and developer plugins keep it. */
export function trimBase(url: string): string {
  return url.replace(/\/+$/, '');
}

/** `path` resolved against the folder `base` + "/"; null when the base is no URL. */
export function resolveInBase(base: string, path: string): string | null {
  try {
    return new URL(path, `${trimBase(base)}/`).href;
  } catch {
    return null;
  }
}

export function entryUrl(manifest: PluginManifest, base: string): string | null {
  return resolveInBase(base, manifest.entry);
}

/**
 * The dock icon's address, or null for the generic plug icon. Inside the desktop program the page
 * may show pictures only from https, so an icon from a plain-http plugin origin is not even tried.
 */
export function dockIconUrl(manifest: PluginManifest, base: string, inHost: boolean): string | null {
  if (!manifest.icon) return null;
  const url = resolveInBase(base, manifest.icon);
  if (!url) return null;
  const protocol = new URL(url).protocol;
  if (protocol !== 'https:' && (inHost || protocol !== 'http:')) return null;
  return url;
}
