// The device lists of the Audio settings page.
import { useEffect, useState } from 'react';

export interface DeviceOption {
  id: string;
  label: string;
}

export interface DeviceLists {
  inputs: DeviceOption[];
  outputs: DeviceOption[];
}

/** Inputs and outputs in list order; nameless devices get "Micrófono N" / "Altavoz N". */
export function deviceOptions(devices: Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>[]): DeviceLists {
  const pick = (kind: MediaDeviceKind, prefix: string) =>
    devices.filter((d) => d.kind === kind).map((d, i) => ({ id: d.deviceId, label: d.label || `${prefix}${i + 1}` }));
  return { inputs: pick('audioinput', 'Micrófono '), outputs: pick('audiooutput', 'Altavoz ') };
}

/** The devices once, at mount; empty lists when they cannot be read. */
export function useAudioDevices(): DeviceLists {
  const [devices, setDevices] = useState<DeviceLists>({ inputs: [], outputs: [] });
  useEffect(() => {
    let gone = false;
    (async () => {
      // Device names are only readable once the microphone has been opened.
      try {
        const probe = await navigator.mediaDevices.getUserMedia({ audio: true });
        probe.getTracks().forEach((t) => t.stop());
      } catch {
        /* names stay hidden */
      }
      try {
        const list = await navigator.mediaDevices.enumerateDevices();
        if (!gone) setDevices(deviceOptions(list));
      } catch {
        /* no devices */
      }
    })();
    return () => {
      gone = true;
    };
  }, []);
  return devices;
}
