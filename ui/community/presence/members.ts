// The channel members bar's rules: who is in voice, the order, the colours of initials, tooltips,
// where the bar may stand, and the member menu's volume steps.
import type { Member } from '../../core/api/types';
import { STATUSES, type Status } from './status';

/** Every user name found in the rooms' occupancy. */
export function namesInVoice(channelsStatus: Record<string, { members?: { username: string }[] }>): Set<string> {
  const names = new Set<string>();
  for (const entry of Object.values(channelsStatus)) for (const m of entry.members ?? []) names.add(m.username);
  return names;
}

const known = (s: Status | undefined) => !!s && s !== 'offline';

/** The user first, then members in voice, then those with a known status other than offline, then by name. */
export function orderMembers(members: readonly Member[], self: string | null, inVoice: Set<string>, statuses: Record<string, Status>): Member[] {
  const rank = (m: Member) => [m.username === self ? 0 : 1, inVoice.has(m.username) ? 0 : 1, known(statuses[m.username]) ? 0 : 1];
  return [...members].sort((a, b) => {
    const ra = rank(a);
    const rb = rank(b);
    for (let i = 0; i < ra.length; i++) if (ra[i] !== rb[i]) return ra[i] - rb[i];
    return a.username.localeCompare(b.username);
  });
}

/** A stable hue for a name's initial. */
export function nameHue(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) >>> 0;
  return h % 360;
}

export function memberTooltip(name: string, inVoice: boolean, status: Status): string {
  const second = inVoice ? 'En sala de voz' : STATUSES[status].label;
  return `${name}\n${second}\nClick derecho: opciones`;
}

export const BAR_MARGIN = 6;

/** A saved position after a resize: dropped when it fell off, else pulled inside. */
export function fitBarPosition(
  pos: { x: number; y: number } | null,
  size: { width: number; height: number },
  view: { width: number; height: number },
): { x: number; y: number } | null {
  if (!pos) return null;
  if (pos.x > view.width - 40 || pos.y > view.height - 40 || pos.x < 0 || pos.y < 0) return null;
  return {
    x: Math.max(BAR_MARGIN, Math.min(pos.x, view.width - size.width - BAR_MARGIN)),
    y: Math.max(BAR_MARGIN, Math.min(pos.y, view.height - size.height - BAR_MARGIN)),
  };
}

/** The member menu shows volume as a percentage of loudness; the stored gain is its square. */
export const volumePercent = (gain: number) => Math.round(Math.sqrt(gain) * 100);
export const gainOfPercent = (percent: number) => (percent / 100) ** 2;
