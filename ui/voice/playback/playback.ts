// The gain rule of every received voice.
import { useSettingsStore } from '../../core/stores/settingsStore';
import { useUserVolumeStore } from '../../core/people/userVolumeStore';
import { useVoiceStore } from '../voiceStore';

/** 0 while deafened, else output volume × the user's volume, capped to 0..1. */
export function computeVoiceGain(deafened: boolean, outputVolume: number, userVolume: number): number {
  if (deafened) return 0;
  const g = outputVolume * userVolume;
  return Number.isFinite(g) ? Math.min(1, Math.max(0, g)) : 0;
}

/** The gain for a voice of `userId` now; a voice without a known user counts as volume 1. */
export function voiceGain(userId: string | null): number {
  const deafened = (useVoiceStore.getState() as { deafened?: boolean }).deafened === true;
  const volume = userId ? useUserVolumeStore.getState().getVolume(userId) : 1;
  return computeVoiceGain(deafened, useSettingsStore.getState().outputVolume, volume);
}
