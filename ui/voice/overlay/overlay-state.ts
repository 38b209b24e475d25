// What the overlay window shows, projected from the main window's stores. Pure: the bridge
// turns it into JSON and sends it when it changed.
import type { OverlayMode } from '../../core/stores/settingsStore';

export interface OverlayMember {
  userId: string;
  username: string;
  avatarUrl: string | null;
  speaking: boolean;
  isLocal?: true;
}

export interface OverlayState {
  inRoom: boolean;
  roomName: string | null;
  members: OverlayMember[];
  whisper: { fromUsername: string } | null;
  outgoingWhisper: string | null;
}

export interface OverlayConfig {
  mode: OverlayMode;
  opacity: number;
  lockShortcut: string;
}

export const EMPTY_OVERLAY_STATE: OverlayState = { inRoom: false, roomName: null, members: [], whisper: null, outgoingWhisper: null };

export interface OverlaySources {
  voice: {
    currentRoomId: string | null;
    occupants: Record<string, { userId: string; username: string; avatarUrl: string | null; speaking: boolean }>;
    localSpeaking: boolean;
    whisperNotification: { fromUsername: string } | null;
    whisperAllActive: boolean;
    whisperTarget: string | null;
  };
  user: { id: string; username: string; avatarUrl?: string | null } | null;
  rooms: { id: string; name: string }[];
}

export function buildOverlayState({ voice, user, rooms }: OverlaySources): OverlayState {
  const inRoom = voice.currentRoomId !== null;
  const roomName = (name: string | null) => (name === null ? null : (rooms.find((r) => r.id === name)?.name ?? null));
  const members: OverlayMember[] = [];
  if (inRoom && user) {
    members.push({ userId: user.id, username: user.username, avatarUrl: user.avatarUrl ?? null, speaking: voice.localSpeaking, isLocal: true });
  }
  for (const o of Object.values(voice.occupants)) {
    members.push({ userId: o.userId, username: o.username, avatarUrl: o.avatarUrl ?? null, speaking: o.speaking });
  }
  let outgoingWhisper: string | null = null;
  if (voice.whisperAllActive) outgoingWhisper = 'todas las salas';
  else if (voice.whisperTarget) outgoingWhisper = roomName(voice.whisperTarget) ?? 'otra sala';
  return {
    inRoom,
    roomName: roomName(voice.currentRoomId),
    members,
    whisper: voice.whisperNotification ? { fromUsername: voice.whisperNotification.fromUsername } : null,
    outgoingWhisper,
  };
}

/** The overlay's first configuration, from the saved settings record (it has no store of its own). */
export function overlayConfigFrom(settings: { overlayMode: OverlayMode; overlayOpacity: number; overlayLockShortcut: string }): OverlayConfig {
  return { mode: settings.overlayMode, opacity: settings.overlayOpacity, lockShortcut: settings.overlayLockShortcut };
}
