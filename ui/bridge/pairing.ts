// The host's pairing commands for the "Tablet / LAN" screen. Switching LAN mode and making a PIN
// each need a fresh one-time intent from the host first.
import { invoke } from '../core/host';

export interface PairedDevice {
  token: string;
  paired_at: number;
  label: string | null;
}

export interface PairingInfo {
  lan_mode: boolean;
  pin: string | null;
  pin_remaining_secs: number | null;
  paired_devices: PairedDevice[];
}

export interface LanAddress {
  interface: string;
  address: string;
  family: 'ipv4' | 'ipv6';
}

/** This computer's addresses a device on the network can reach, the bridge's port and the system. */
export interface BridgeAddresses {
  platform: string;
  port: number | null;
  addresses: LanAddress[];
}

/** The payload of the host's "bridge:paired" event; the token stays in the pairing information. */
export interface PairedEvent {
  label: string | null;
  paired_at: number;
}

export const NO_PAIRING_INFO: PairingInfo = { lan_mode: false, pin: null, pin_remaining_secs: null, paired_devices: [] };

export const pairing = {
  info: () => invoke<PairingInfo>('bridge_get_pairing_info'),
  async setLanMode(enabled: boolean): Promise<void> {
    const intentToken = await invoke<string>('bridge_request_lan_toggle_intent');
    await invoke('bridge_set_lan_mode', { enabled, intentToken });
  },
  async rotatePin(): Promise<string> {
    const intentToken = await invoke<string>('bridge_request_lan_toggle_intent');
    return invoke<string>('bridge_rotate_pin', { intentToken });
  },
  addresses: () => invoke<BridgeAddresses>('bridge_addresses'),
  revoke: (token: string) => invoke<boolean>('bridge_revoke_token', { token }),
};
