import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { mergeSaved, savedStorage } from '../persist';

export const SETTINGS_KEY = 'zefra-settings';
export const SETTINGS_VERSION = 18;

export type ChatDensity = 'comfortable' | 'compact';
export type ChatTimeMode = 'always' | 'hover' | 'never';
export type OverlayMode = 'all' | 'speaking';
/**
 * How the microphone is gated: 10 ms frames in a worker (the default: it adds nothing but the gate's
 * lookahead), or an audio worklet in a capture context (where the frames cannot be had).
 */
export type CaptureEngine = 'worklet' | 'frames';

export interface Settings {
  audioInputId: string | null;
  audioOutputId: string | null;
  inputGain: number;
  outputVolume: number;
  noiseGateEnabled: boolean;
  noiseGateThreshold: number;
  captureEngine: CaptureEngine;
  chatFontSize: number;
  chatDensity: ChatDensity;
  chatShowAvatars: boolean;
  chatTimeMode: ChatTimeMode;
  snapToGrid: boolean;
  gridSize: number;
  glassEnabled: boolean;
  dockPinned: boolean;
  moduleOpacity: number;
  canvasBackgroundUrl: string | null;
  canvasBackgroundDim: number;
  overlayMode: OverlayMode;
  overlayOpacity: number;
  overlayToggleShortcut: string;
  overlayLockShortcut: string;
  pttSoundEnabled: boolean;
  pttSoundVolume: number;
  pttRoomBeepEnabled: boolean;
  pttRoomBeepVolume: number;
  whisperSoundEnabled: boolean;
  whisperSoundVolume: number;
  pttQslEnabled: boolean;
  pttQslVolume: number;
  afkEnabled: boolean;
  afkMinutes: number;
}

export const DEFAULT_CANVAS_BACKGROUND = '/zefra-canvas-default.jpg';

export const settingsDefaults: Settings = {
  audioInputId: null,
  audioOutputId: null,
  inputGain: 1,
  outputVolume: 1,
  noiseGateEnabled: true,
  noiseGateThreshold: -40,
  captureEngine: 'frames',
  chatFontSize: 14,
  chatDensity: 'comfortable',
  chatShowAvatars: true,
  chatTimeMode: 'always',
  snapToGrid: true,
  gridSize: 20,
  glassEnabled: true,
  dockPinned: false,
  moduleOpacity: 75,
  canvasBackgroundUrl: DEFAULT_CANVAS_BACKGROUND,
  canvasBackgroundDim: 35,
  overlayMode: 'all',
  overlayOpacity: 0.85,
  overlayToggleShortcut: 'CommandOrControl+Shift+O',
  overlayLockShortcut: 'CommandOrControl+Shift+L',
  pttSoundEnabled: true,
  pttSoundVolume: 0.8,
  pttRoomBeepEnabled: false,
  pttRoomBeepVolume: 0.8,
  whisperSoundEnabled: true,
  whisperSoundVolume: 0.8,
  pttQslEnabled: false,
  pttQslVolume: 0.8,
  afkEnabled: true,
  afkMinutes: 10,
};

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clampRound = (lo: number, hi: number) => (v: number) => clamp(Math.round(v), lo, hi);
const clampTo = (lo: number, hi: number) => (v: number) => clamp(v, lo, hi);

// Setters that limit their value; every other setter stores what it is given.
const limits: Partial<Record<keyof Settings, (v: number) => number>> = {
  inputGain: clampTo(0, 1),
  chatFontSize: clampRound(11, 20),
  gridSize: clampTo(10, 80),
  moduleOpacity: clampRound(30, 95),
  canvasBackgroundDim: clampTo(0, 80),
  overlayOpacity: clampTo(0.2, 1),
  pttSoundVolume: clampTo(0, 1),
  pttRoomBeepVolume: clampTo(0, 1),
  whisperSoundVolume: clampTo(0, 1),
  pttQslVolume: clampTo(0, 1),
  afkMinutes: clampRound(1, 120),
};

type Setters = { [K in keyof Settings as `set${Capitalize<K & string>}`]: (value: Settings[K]) => void };
export type SettingsState = Settings & Setters;

const isBool = (v: unknown) => typeof v === 'boolean';
const isNum = (v: unknown) => typeof v === 'number';
const emptyOrAbsent = (v: unknown) => v === undefined || v === null || v === '';

/** Brings a saved state of any older version to the shape of the current one, step by step. */
export function migrateSettings(t: Record<string, unknown>, v: number): Record<string, unknown> {
  if (v < 1) t.noiseGateEnabled = true;
  if (v < 2 && !isBool(t.glassEnabled)) t.glassEnabled = true;
  if (v < 3) {
    delete t.watermarkEnabled;
    if (!isBool(t.dockPinned)) t.dockPinned = false;
  }
  if (v < 4) {
    if (!('canvasBackgroundUrl' in t) || t.canvasBackgroundUrl === undefined) t.canvasBackgroundUrl = null;
    if (!isNum(t.canvasBackgroundDim)) t.canvasBackgroundDim = 35;
  }
  if (v < 5) {
    if (emptyOrAbsent(t.overlayMode)) t.overlayMode = 'all';
    if (!isNum(t.overlayOpacity)) t.overlayOpacity = 0.85;
    if (emptyOrAbsent(t.overlayToggleShortcut)) t.overlayToggleShortcut = 'CommandOrControl+Shift+O';
    if (emptyOrAbsent(t.overlayLockShortcut)) t.overlayLockShortcut = 'CommandOrControl+Shift+L';
  }
  if (v < 6) {
    if (!isBool(t.pttSoundEnabled)) t.pttSoundEnabled = true;
    if (!isBool(t.pttRoomBeepEnabled)) t.pttRoomBeepEnabled = false;
  }
  if (v < 7) {
    if (!isNum(t.pttSoundVolume)) t.pttSoundVolume = 0.8;
    if (!isNum(t.pttRoomBeepVolume)) t.pttRoomBeepVolume = 0.8;
  }
  if (v < 8) {
    delete t.chatBackgroundEnabled;
    if (!isNum(t.chatFontSize)) t.chatFontSize = 14;
    if (t.chatDensity !== 'compact' && t.chatDensity !== 'comfortable') t.chatDensity = 'comfortable';
    if (!isBool(t.chatShowAvatars)) t.chatShowAvatars = true;
    if (t.chatTimeMode !== 'always' && t.chatTimeMode !== 'hover' && t.chatTimeMode !== 'never') t.chatTimeMode = 'always';
  }
  if (v < 9 && (t.canvasBackgroundUrl === null || t.canvasBackgroundUrl === undefined)) {
    t.canvasBackgroundUrl = DEFAULT_CANVAS_BACKGROUND;
  }
  if (v < 10) {
    if (!isBool(t.whisperSoundEnabled)) t.whisperSoundEnabled = true;
    if (!isNum(t.whisperSoundVolume)) t.whisperSoundVolume = 0.8;
  }
  if (v < 11) {
    if (!isBool(t.pttQslEnabled)) t.pttQslEnabled = false;
    if (!isNum(t.pttQslVolume)) t.pttQslVolume = 0.8;
  }
  if (v < 12 && !isNum(t.moduleOpacity)) t.moduleOpacity = 75;
  if (v < 13 && t.nsEngine !== 'rnnoise' && t.nsEngine !== 'deepfilter3') t.nsEngine = 'rnnoise';
  if (v < 14) t.nsEngine = 'deepfilter3';
  if (v < 15 && isNum(t.inputGain) && (t.inputGain as number) > 1) t.inputGain = 1;
  if (v < 16) {
    delete t.noiseSuppressorEnabled;
    delete t.nsEngine;
    delete t.advancedAudioProcessing;
  }
  if (v < 17) {
    if (!isBool(t.afkEnabled)) t.afkEnabled = true;
    if (!isNum(t.afkMinutes)) t.afkMinutes = 10;
  }
  if (v < 18 && t.captureEngine !== 'worklet' && t.captureEngine !== 'frames') t.captureEngine = settingsDefaults.captureEngine;
  return t;
}

function setters(set: (partial: Partial<SettingsState>) => void): Setters {
  const out: Record<string, (v: unknown) => void> = {};
  for (const key of Object.keys(settingsDefaults) as (keyof Settings)[]) {
    const limit = limits[key];
    out[`set${key[0].toUpperCase()}${key.slice(1)}`] = (value: unknown) =>
      set({ [key]: limit && typeof value === 'number' ? limit(value) : value } as Partial<SettingsState>);
  }
  return out as unknown as Setters;
}

// Defaults overwritten by whatever the (migrated) saved state holds, unknown fields included.
function createSettingsStore() {
  return create<SettingsState>()(
    persist((set) => ({ ...settingsDefaults, ...setters(set) }), {
      name: SETTINGS_KEY,
      version: SETTINGS_VERSION,
      storage: savedStorage<SettingsState>(),
      migrate: (state, version) => migrateSettings(state as Record<string, unknown>, version) as unknown as SettingsState,
      merge: mergeSaved,
    }),
  );
}

export const useSettingsStore = createSettingsStore();
export const settingsStore = useSettingsStore;

/** First overlay values, read straight from the saved record (the overlay window has no store yet). */
export function readOverlayBoot(): { overlayMode: OverlayMode; overlayOpacity: number; overlayLockShortcut: string } {
  let s: Record<string, unknown>;
  try {
    s = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? '{}')?.state ?? {};
  } catch {
    s = {};
  }
  return {
    overlayMode: s.overlayMode === 'speaking' ? 'speaking' : 'all',
    overlayOpacity: typeof s.overlayOpacity === 'number' ? s.overlayOpacity : 0.85,
    overlayLockShortcut: typeof s.overlayLockShortcut === 'string' ? s.overlayLockShortcut : 'CommandOrControl+Shift+L',
  };
}
