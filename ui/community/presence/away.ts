// Away by inactivity: the last activity, with pointer movement and the wheel counted at most once
// per 5 seconds, checked every 15 seconds against the setting. Inside the host the desktop's idle
// time counts too, asked for at each check.
export const MOVEMENT_SPACING_MS = 5000;
export const AWAY_CHECK_MS = 15000;

export class AwayDetector {
  private lastActivity: number;
  private lastMovement = -Infinity;

  constructor(now: number) {
    this.lastActivity = now;
  }

  activity(now: number): void {
    this.lastActivity = now;
  }

  /** The desktop's own count: input in any window `idleMs` before `now` is activity then. */
  systemInput(now: number, idleMs: number): void {
    this.lastActivity = Math.max(this.lastActivity, now - idleMs);
  }

  movement(now: number): void {
    if (now - this.lastMovement < MOVEMENT_SPACING_MS) return;
    this.lastMovement = now;
    this.lastActivity = now;
  }

  /** What the away flag should be now. */
  away(now: number, enabled: boolean, minutes: number): boolean {
    return enabled && now - this.lastActivity >= minutes * 60_000;
  }
}

export interface StatusSenderDeps {
  effective(): string;
  connected(): boolean;
  send(status: string): void;
}

/** Sends the own status when it changes, and again after a reconnection. */
export class StatusSender {
  private lastSent: string | null = null;

  constructor(private readonly deps: StatusSenderDeps) {}

  /** On a change of presence, and from the 5-second check. */
  update(): void {
    const status = this.deps.effective();
    if (status === this.lastSent || !this.deps.connected()) return;
    this.deps.send(status);
    this.lastSent = status;
  }

  /** The 5-second check: a connection that is down makes the next one send again. */
  tick(): void {
    if (!this.deps.connected()) this.lastSent = null;
    else this.update();
  }
}
