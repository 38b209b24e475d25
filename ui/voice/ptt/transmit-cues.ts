// Radio cues around push-to-talk and the whisper ding, each with its own minimum spacing so a
// chattering key cannot flood the room or the ears.
import { SOUNDS } from '../playback/cue-player';

export interface CueSettings {
  pttSoundEnabled: boolean;
  pttSoundVolume: number;
  pttRoomBeepEnabled: boolean;
  pttQslEnabled: boolean;
  whisperSoundEnabled: boolean;
  whisperSoundVolume: number;
}

export interface CueDeps {
  /** Monotonic milliseconds. */
  now(): number;
  settings(): CueSettings;
  roomId(): string | null;
  send(event: 'ptt:beep' | 'ptt:qsl', payload: { roomId: string }): void;
  play(path: string, volume: number): void;
}

export const CLICK_SPACING_MS = 200;
export const BEEP_SPACING_MS = 800;
export const QSL_SPACING_MS = 600;
export const DING_SPACING_MS = 400;

export class TransmitCues {
  private lastClick = 0;
  private lastBeep = 0;
  private lastQsl = 0;
  private lastDing = 0;

  constructor(private readonly deps: CueDeps) {}

  press(): void {
    const now = this.deps.now();
    const s = this.deps.settings();
    if (s.pttSoundEnabled && now - this.lastClick > CLICK_SPACING_MS) {
      this.lastClick = now;
      this.deps.play(SOUNDS.ptt, s.pttSoundVolume);
    }
    const roomId = this.deps.roomId();
    if (s.pttRoomBeepEnabled && now - this.lastBeep > BEEP_SPACING_MS && roomId) {
      this.deps.send('ptt:beep', { roomId });
      this.lastBeep = now;
    }
  }

  release(): void {
    const now = this.deps.now();
    const roomId = this.deps.roomId();
    if (this.deps.settings().pttQslEnabled && now - this.lastQsl >= QSL_SPACING_MS && roomId) {
      this.deps.send('ptt:qsl', { roomId });
      this.lastQsl = now;
    }
  }

  ding(): void {
    const now = this.deps.now();
    const s = this.deps.settings();
    if (s.whisperSoundEnabled && now - this.lastDing >= DING_SPACING_MS) {
      this.lastDing = now;
      this.deps.play(SOUNDS.ding, s.whisperSoundVolume);
    }
  }
}
