// The plugin message protocol: what a plugin frame and the interface post to each other.
import { BRIDGE_API_VERSION, type PluginPermission } from '../manifest';

export { BRIDGE_API_VERSION };

export type BridgeErrorCode = 'invalid-request' | 'rate-limited' | 'method-not-found' | 'permission-denied' | 'quota-exceeded' | 'internal-error';

/** A refusal of one request, posted to the plugin with its code and text as they stand. */
export class PluginError extends Error {
  readonly code: BridgeErrorCode;
  constructor(code: BridgeErrorCode, message: string) {
    super(message);
    this.name = 'PluginError';
    this.code = code;
  }
}

export const CALL_LIMIT = 60;
export const CALL_WINDOW_MS = 10_000;
export const HANDSHAKE_MS = 15_000;
export const KEY_MAX = 256;
export const DEV_STORAGE_MAX_CHARS = 1_000_000;
export const TOAST_MAX_CHARS = 300;
export const TOASTS_SHOWN = 5;
export const TOAST_MS = 4_500;
export const FETCH_TIMEOUT_MS = 10_000;
export const FETCH_MAX_BYTES = 1_000_000;

/** The methods of the Bridge and the permission each needs (null: none). */
export const METHOD_PERMISSIONS: ReadonlyMap<string, PluginPermission | null> = new Map<string, PluginPermission | null>([
  ['app.getContext', null],
  ['ui.toast', null],
  ['storage.get', 'storage'],
  ['storage.set', 'storage'],
  ['storage.delete', 'storage'],
  ['members.list', 'members:read'],
  ['net.fetch', 'net:fetch'],
]);

export interface PluginContext {
  serverId: string;
  member: { id: string; username: string; role: string };
  theme: Record<string, string>;
  locale: 'es';
}

export type ToPlugin =
  | { zefra: 'init'; apiVersion: typeof BRIDGE_API_VERSION; context: PluginContext; grantedPermissions: PluginPermission[] }
  | { zefra: 'rpc-result'; requestId: string; result: unknown }
  | { zefra: 'rpc-error'; requestId: string; error: { code: BridgeErrorCode; message: string } };

export const quoted = (text: string) => `"${text}"`;
