// The service's plugin catalogue: what can be installed, and the manifest to check before.
import { api } from '../core/api/catalogue';
import { useAuthStore } from '../core/stores/authStore';
import { errorText, NO_SESSION } from './errors';
import { manifestProblemsText, validateManifest, type PluginManifest } from './manifest';

export type PluginTier = 'official' | 'verified' | 'community';

export interface CatalogListing {
  id: string;
  name: string;
  version: string;
  author: string;
  description: string;
  tier: PluginTier;
  revoked: boolean;
}

const TIERS: readonly PluginTier[] = ['official', 'verified', 'community'];

/** One listing as the page shows it; null for an entry without id, name or version. */
export function readListing(v: unknown): CatalogListing | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  if (typeof r.id !== 'string' || r.id === '' || typeof r.name !== 'string' || typeof r.version !== 'string') return null;
  return {
    id: r.id,
    name: r.name,
    version: r.version,
    author: typeof r.author === 'string' ? r.author : '',
    description: typeof r.description === 'string' ? r.description : '',
    tier: TIERS.includes(r.tier as PluginTier) ? (r.tier as PluginTier) : 'community',
    revoked: r.revoked === true,
  };
}

export async function listCatalog(): Promise<CatalogListing[]> {
  const token = useAuthStore.getState().token;
  if (!token) throw new Error(NO_SESSION);
  const answer = await api.plugins.catalog(token);
  if (!Array.isArray(answer)) throw new Error('El servidor respondió algo que no es un catálogo');
  return answer.map(readListing).filter((l): l is CatalogListing => l !== null);
}

export type ManifestAnswer = { ok: true; manifest: PluginManifest } | { ok: false; error: string };

export async function fetchManifest(listing: Pick<CatalogListing, 'id'>): Promise<ManifestAnswer> {
  const token = useAuthStore.getState().token;
  if (!token) return { ok: false, error: NO_SESSION };
  let answer: unknown;
  try {
    answer = await api.plugins.manifest(listing.id, token);
  } catch (e) {
    return { ok: false, error: `No pude obtener el manifest del catálogo: ${errorText(e)}` };
  }
  const checked = validateManifest((answer as { manifest?: unknown } | null)?.manifest);
  return checked.ok ? { ok: true, manifest: checked.manifest } : { ok: false, error: manifestProblemsText(checked.problems) };
}

export const pluginCatalog = { listCatalog, fetchManifest };
