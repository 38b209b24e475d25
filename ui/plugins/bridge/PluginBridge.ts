// One plugin frame's side of the message protocol: it answers only its own frame's window, checks
// each request's shape, rate and permission, and carries it out for the plugin.
import { ApiError } from '../../core/api/client';
import type { PluginManifest } from '../manifest';
import { METHODS, type BridgeDeps } from './methods';
import {
  BRIDGE_API_VERSION, CALL_LIMIT, CALL_WINDOW_MS, METHOD_PERMISSIONS, PluginError, quoted,
  type BridgeErrorCode, type ToPlugin,
} from './protocol';
import { CallWindow } from './rateLimit';

export interface PluginBridgeOptions {
  manifest: PluginManifest;
  channelId: string;
  /** The frame's window, or null while there is none. */
  getWindow(): Window | null;
  onReady?(): void;
  onCrash?(message: string): void;
  deps: BridgeDeps;
}

const RATE_TEXT = `Límite de ${CALL_LIMIT} llamadas cada ${CALL_WINDOW_MS / 1000}s excedido`;

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export class PluginBridge {
  private readonly calls = new CallWindow(CALL_LIMIT, CALL_WINDOW_MS);
  private attached = false;
  private readonly listener = (e: MessageEvent) => this.receive(e);

  constructor(private readonly o: PluginBridgeOptions) {}

  attach(): void {
    if (this.attached) return;
    this.attached = true;
    window.addEventListener('message', this.listener);
  }

  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    window.removeEventListener('message', this.listener);
  }

  /** The sandboxed frame has no origin of its own, hence the "*" target. False when it could not go. */
  post(message: ToPlugin): boolean {
    try {
      this.o.getWindow()?.postMessage(message, '*');
      return true;
    } catch (e) {
      this.o.deps.error(`[plugin-bridge] ${this.o.manifest.id}: no pude enviar ${message.zefra} al frame:`, e);
      return false;
    }
  }

  /** Handles one window message; whatever it holds, nothing is thrown out of here. */
  receive(e: MessageEvent): void {
    try {
      const own = this.o.getWindow();
      if (!own || e.source !== own) return;
      const data: unknown = e.data;
      if (!isRecord(data)) return;
      switch (data.zefra) {
        case 'ready':
          this.post({ zefra: 'init', apiVersion: BRIDGE_API_VERSION, context: this.o.deps.context(this.o.channelId), grantedPermissions: [...this.o.manifest.permissions] });
          this.o.onReady?.();
          break;
        case 'crash':
          this.o.onCrash?.(typeof data.message === 'string' ? data.message : 'Error desconocido');
          break;
        case 'rpc':
          this.request(data).catch((err) => this.o.deps.error(`[plugin-bridge] ${this.o.manifest.id}: pedido no procesado:`, err));
          break;
        default:
          break;
      }
    } catch (err) {
      this.o.deps.error(`[plugin-bridge] ${this.o.manifest.id}: mensaje no procesado:`, err);
    }
  }

  private fail(requestId: string, code: BridgeErrorCode, message: string): void {
    this.post({ zefra: 'rpc-error', requestId, error: { code, message } });
  }

  private async request(data: Record<string, unknown>): Promise<void> {
    const { requestId, method, params } = data;
    if (typeof requestId !== 'string') return;
    const { manifest, channelId, deps } = this.o;
    if (typeof method !== 'string') return this.fail(requestId, 'invalid-request', 'method debe ser un string');
    // Calls that fail later still count; a refused one does not.
    if (!this.calls.take(deps.now())) return this.fail(requestId, 'rate-limited', RATE_TEXT);
    const run = METHODS.get(method);
    if (!run) return this.fail(requestId, 'method-not-found', `El método ${quoted(method)} no existe en el Bridge v${BRIDGE_API_VERSION}`);
    const permission = METHOD_PERMISSIONS.get(method);
    if (permission && !manifest.permissions.includes(permission)) {
      deps.warn(`[plugin-bridge] ${manifest.id}: ${quoted(method)} rechazado — permiso ${quoted(permission)} no declarado en el manifest`);
      return this.fail(requestId, 'permission-denied', `${quoted(method)} requiere el permiso ${quoted(permission)} y el manifest de ${manifest.id} no lo declara`);
    }
    try {
      const result = await run({ manifest, channelId, params, deps });
      // A result the messaging cannot copy still gets an answer.
      if (!this.post({ zefra: 'rpc-result', requestId, result })) this.fail(requestId, 'internal-error', 'Error interno del host');
    } catch (e) {
      if (e instanceof PluginError) return this.fail(requestId, e.code, e.message);
      if (e instanceof ApiError && e.status === 413) return this.fail(requestId, 'quota-exceeded', e.message);
      if (e instanceof ApiError && e.status === 403) return this.fail(requestId, 'permission-denied', e.message);
      deps.error(`[plugin-bridge] ${manifest.id} · ${method} falló:`, e);
      this.fail(requestId, 'internal-error', 'Error interno del host');
    }
  }
}
