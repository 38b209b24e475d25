// Cues played for other users' events (their beeps and QSLs, their joins and leaves), spaced per
// user by the same rules as the user's own cues, so that one member's flood plays at most one
// cue of a kind per spacing interval while each other member is still heard.
import { BEEP_SPACING_MS, QSL_SPACING_MS } from './transmit-cues';

export type PeerCue = 'beep' | 'qsl' | 'join' | 'leave';

interface Spacing {
  ms: number;
  /** The beep's rule: more than `ms` apart; the QSL's: at least `ms`. */
  strict: boolean;
}

/** Joining and leaving tones follow the press cue's rule, as the beep does. */
export const PEER_CUE_SPACING: Record<PeerCue, Spacing> = {
  beep: { ms: BEEP_SPACING_MS, strict: true },
  qsl: { ms: QSL_SPACING_MS, strict: false },
  join: { ms: BEEP_SPACING_MS, strict: true },
  leave: { ms: BEEP_SPACING_MS, strict: true },
};

const LONGEST_MS = Math.max(...Object.values(PEER_CUE_SPACING).map((s) => s.ms));
// Past this many remembered cues, the ones whose spacing has run out are forgotten.
const PRUNE_AT = 256;

export class PeerCueSpacing {
  private last = new Map<string, number>();

  /** `now` in monotonic milliseconds. */
  constructor(private readonly now: () => number) {}

  /**
   * Whether a cue for another user's event may play now; one that may starts that user's spacing
   * for the kind. Events that name nobody (older services) share one spacing.
   */
  allow(cue: PeerCue, userId: string | undefined): boolean {
    const now = this.now();
    const key = `${cue}:${userId ?? ''}`;
    const last = this.last.get(key);
    const { ms, strict } = PEER_CUE_SPACING[cue];
    if (last !== undefined && (strict ? now - last <= ms : now - last < ms)) return false;
    if (this.last.size >= PRUNE_AT) this.prune(now);
    this.last.set(key, now);
    return true;
  }

  private prune(now: number): void {
    for (const [key, at] of this.last) if (now - at > LONGEST_MS) this.last.delete(key);
  }
}
