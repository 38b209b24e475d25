// How the "Tablet / LAN" screen writes this computer's addresses and which instructions it gives.
import type { LanAddress } from './pairing';

/** What a tablet types: IPv6 in brackets before the port, as in a URL. */
export function addressWithPort(a: LanAddress, port: number | null): string {
  const host = a.family === 'ipv6' ? `[${a.address}]` : a.address;
  return port === null ? host : `${host}:${port}`;
}

/** Plain text and commands (shown as code), in reading order. */
export type InstructionPart = string | { code: string };

/** How to find the address by hand on the system the program runs on. */
export function lanInstructions(platform: string): InstructionPart[] {
  if (platform === 'windows')
    return ['Para conocer la IP local: abre ', { code: 'cmd' }, ' y ejecuta ', { code: 'ipconfig' }, '. Usa la dirección IPv4 de tu adaptador WiFi.'];
  if (platform === 'linux')
    return ['Para conocer la IP local a mano: abrí una terminal y ejecutá ', { code: 'ip -brief address' }, '. Usá la dirección de tu adaptador WiFi o Ethernet, no la 127.0.0.1.'];
  return ['Para conocer la IP local, buscá en la configuración de red de este equipo la dirección de tu adaptador WiFi o Ethernet.'];
}
