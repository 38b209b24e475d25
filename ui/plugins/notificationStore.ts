// Notifications plugins ask for ("ui.toast"): the last few, each for a few seconds.
import { create } from 'zustand';
import { TOAST_MAX_CHARS, TOAST_MS, TOASTS_SHOWN } from './bridge/protocol';

export interface PluginNotification {
  id: string;
  message: string;
  /** The plugin's name. */
  source?: string;
}

interface NotificationState {
  notifications: PluginNotification[];
  push(message: string, source?: string): string;
  dismiss(id: string): void;
}

function newId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  // Pages outside a secure context have no randomUUID; the same form from random bytes.
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** The first `TOAST_MAX_CHARS` characters, never splitting a character made of two code units. */
export function cutMessage(message: string): string {
  const chars = Array.from(message);
  return chars.length <= TOAST_MAX_CHARS ? message : chars.slice(0, TOAST_MAX_CHARS).join('');
}

export const usePluginNotifications = create<NotificationState>()((set, get) => ({
  notifications: [],
  push(message, source) {
    const entry: PluginNotification = { id: newId(), message: cutMessage(message), ...(source ? { source } : {}) };
    set({ notifications: [...get().notifications, entry].slice(-TOASTS_SHOWN) });
    setTimeout(() => get().dismiss(entry.id), TOAST_MS);
    return entry.id;
  },
  dismiss(id) {
    if (!get().notifications.some((n) => n.id === id)) return;
    set({ notifications: get().notifications.filter((n) => n.id !== id) });
  },
}));
