// The voice of the selected channel: the engine, the capture and the speaking relay live together
// while a channel is selected, and follow the room in the voice store.
import { useEffect } from 'react';
import { Device } from 'mediasoup-client';
import { getSocket } from '../core/realtime/socket';
import { useSettingsStore } from '../core/stores/settingsStore';
import { Capture, defaultCaptureDeps, type CaptureDeps } from './capture/capture';
import { getOutputMixer } from './playback/output-mixer';
import { voiceGain } from './playback/playback';
import { startSpeakingSync } from './speaking';
import { useUserVolumeStore } from '../core/people/userVolumeStore';
import { VoiceEngine, type EngineDeps, type SocketLike } from './voice-engine';
import { useVoiceStore } from './voiceStore';
import { startGlobalKeyRegistration } from './bindings/host-registration';
import { attachTransmitTriggers } from './ptt/attach';
import { reportActivity } from '../core/people/activity';

export const defaultEngineDeps = (): EngineDeps => ({
  getSocket: () => getSocket() as unknown as SocketLike | null,
  createDevice: () => new Device() as never,
  mixer: () => getOutputMixer(),
  voiceGain,
});

let current: VoiceSession | null = null;
/** The live session, if any (diagnostics and tests). */
export const currentVoiceSession = () => current;

export class VoiceSession {
  readonly engine: VoiceEngine;
  readonly capture: Capture;
  private stops: (() => void)[] = [];

  constructor(engineDeps: EngineDeps = defaultEngineDeps(), captureDeps?: CaptureDeps) {
    this.engine = new VoiceEngine(engineDeps);
    this.capture = new Capture(captureDeps ?? defaultCaptureDeps((t) => this.engine.replaceOrProduce(t)));
  }

  start(): void {
    this.engine.start();
    this.capture.start();
    this.stops.push(
      startSpeakingSync(),
      startGlobalKeyRegistration(),
      // Starting to speak or pressing push-to-talk keeps the user from being marked away.
      useVoiceStore.subscribe((s, prev) => {
        if ((s.localSpeaking && !prev.localSpeaking) || (s.pttHeld && !prev.pttHeld)) reportActivity();
      }),
      followJoinedRoom(attachTransmitTriggers),
      useVoiceStore.subscribe((s, prev) => {
        if (s.deafened !== prev.deafened) this.engine.refreshGains();
      }),
      useSettingsStore.subscribe((s, prev) => {
        if (s.outputVolume !== prev.outputVolume) this.engine.refreshGains();
      }),
      useUserVolumeStore.subscribe((s, prev) => {
        if (s.volumes === prev.volumes) return;
        for (const [userId, volume] of Object.entries(s.volumes)) this.engine.setUserVolume(userId, volume);
      }),
    );
    current = this; // eslint-disable-line @typescript-eslint/no-this-alias -- the one live session, for diagnostics
  }

  stop(): void {
    for (const s of this.stops.splice(0)) s();
    this.capture.stop();
    this.engine.stop();
    if (current === this) current = null;
  }
}

/** Runs `attach` while a room is joined; the returned function detaches and stops following. */
export function followJoinedRoom(attach: () => () => void): () => void {
  let detach: (() => void) | null = useVoiceStore.getState().currentRoomId ? attach() : null;
  const unsubscribe = useVoiceStore.subscribe((s) => {
    if (s.currentRoomId && !detach) detach = attach();
    else if (!s.currentRoomId && detach) {
      detach();
      detach = null;
    }
  });
  return () => {
    unsubscribe();
    detach?.();
    detach = null;
  };
}

/** Keeps a voice session alive while `active` (a channel is selected). */
export function useVoiceSession(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const session = new VoiceSession();
    session.start();
    return () => session.stop();
  }, [active]);
}

/** Mounted by the main view while a channel is selected; draws nothing. */
export function VoiceSessionHost(): null {
  useVoiceSession(true);
  return null;
}
