// "Escucharme": the microphone as the call would capture it, played back on the chosen output.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { captureConstraints, micErrorText } from '../capture/capture';
import { playOnDevice } from '../playback/route-to-device';

export interface SelfListen {
  listening: boolean;
  error: string | null;
  /** Starts listening, or stops it when on. */
  toggle(): Promise<void>;
}

export function useSelfListen(): SelfListen {
  const [listening, setListening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const current = useRef<{ stream: MediaStream; el: HTMLAudioElement } | null>(null);

  const stop = useCallback(() => {
    const cur = current.current;
    current.current = null;
    if (cur) {
      cur.el.pause();
      cur.el.srcObject = null;
      cur.stream.getTracks().forEach((t) => t.stop());
    }
    setListening(false);
  }, []);
  useEffect(() => stop, [stop]);

  const toggle = useCallback(async () => {
    if (current.current) return stop();
    setError(null);
    try {
      const stream = await navigator.mediaDevices.getUserMedia(captureConstraints(useSettingsStore.getState().audioInputId));
      const el = new Audio();
      el.srcObject = stream;
      await playOnDevice(el, useSettingsStore.getState().audioOutputId);
      current.current = { stream, el };
      setListening(true);
    } catch (err) {
      setError(micErrorText(err));
    }
  }, [stop]);

  return { listening, error, toggle };
}
