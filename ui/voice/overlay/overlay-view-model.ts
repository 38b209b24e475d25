// What the overlay window draws, decided from its state, configuration and lock.
import type { OverlayConfig, OverlayMember, OverlayState } from './overlay-state';

/** The panel is laid out 220 CSS pixels wide and scaled to the window's width. */
export const OVERLAY_LAYOUT_WIDTH = 220;

export function overlayZoom(innerWidth: number): number {
  return Math.min(4, Math.max(0.5, innerWidth / OVERLAY_LAYOUT_WIDTH));
}

export function visibleMembers(state: OverlayState, config: OverlayConfig): OverlayMember[] {
  return config.mode === 'speaking' ? state.members.filter((m) => m.speaking) : state.members;
}

export function showsPanel(state: OverlayState, config: OverlayConfig, locked: boolean): boolean {
  return !locked || config.mode === 'all' || visibleMembers(state, config).length > 0 || !!state.whisper || !!state.outgoingWhisper;
}

/** The line shown when no member is visible and no whisper runs; null when something else shows. */
export function quietPill(state: OverlayState, config: OverlayConfig): string | null {
  if (visibleMembers(state, config).length > 0 || state.whisper || state.outgoingWhisper) return null;
  return state.inRoom ? 'silencio' : 'sin sala';
}

/** The stored inner size, when it is readable and both sides are above 0. */
export function parseStoredSize(text: string | null): { w: number; h: number } | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text) as { w?: unknown; h?: unknown } | null;
    if (v && typeof v.w === 'number' && typeof v.h === 'number' && v.w > 0 && v.h > 0 && Number.isFinite(v.w) && Number.isFinite(v.h)) return { w: v.w, h: v.h };
  } catch {
    // unreadable: ignored
  }
  return null;
}
