export const TYPING_IDLE_MS = 3000;

/** The own typing notice: true on the first change, false after 3 s without one or on stop. */
export class OwnTyping {
  private sent = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly emit: (typing: boolean) => void) {}

  change(text: string): void {
    if (!text.trim()) return this.stop();
    if (!this.sent) {
      this.sent = true;
      this.emit(true);
    }
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.stop(), TYPING_IDLE_MS);
  }

  stop(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (!this.sent) return;
    this.sent = false;
    this.emit(false);
  }
}
