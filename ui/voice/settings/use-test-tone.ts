// "Probar": the test tone on the chosen output, one at a time.
import { useCallback, useState } from 'react';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { playTestTone } from '../playback/route-to-device';

export function useTestTone(): { testing: boolean; test(): Promise<void> } {
  const [testing, setTesting] = useState(false);
  const test = useCallback(async () => {
    setTesting(true);
    try {
      await playTestTone(useSettingsStore.getState().audioOutputId);
    } finally {
      setTesting(false);
    }
  }, []);
  return { testing, test };
}
