// Build settings. The service origin is shared by REST, the realtime socket and documents.
const env = import.meta.env as Record<string, string | undefined>;

function trimSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

export const apiBaseUrl: string = trimSlash(env.VITE_API_BASE_URL || 'http://127.0.0.1:8787');
export const pluginHostOrigin: string = trimSlash(env.VITE_PLUGIN_HOST_ORIGIN || '');

/** The program's version as the build gave it; companions are told it. */
export const appBuildVersion: string = env.VITE_APP_VERSION || '0.0.0';
