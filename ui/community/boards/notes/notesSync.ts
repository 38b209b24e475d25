// The channel notes' text and its trips to the service, without React or sockets: typing sends
// the whole text 400 ms after the last change (last writer wins), closing sends what is still
// waiting, and text from the service never overwrites changes of this user that have not gone
// out yet (they will, and then they are the last word).

export const NOTES_SEND_DELAY_MS = 400;
/** UTF-16 units, as the text area and the service count them. */
export const NOTES_MAX_LENGTH = 100_000;

export interface NotesSyncDeps {
  /** Sends the whole text; false when nothing went out (no connection). */
  send(content: string): boolean;
  /** The text shown changed because of the service. */
  onText(content: string): void;
  delayMs?: number;
}

export class NotesSync {
  private text = '';
  /** Changes typed here that the service has not been sent. */
  private unsent = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private deps: NotesSyncDeps) {}

  get content(): string {
    return this.text;
  }

  /** The user typed: the text is theirs now, and goes out once they pause. */
  edit(content: string): void {
    this.text = content.slice(0, NOTES_MAX_LENGTH);
    this.unsent = true;
    this.stopTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, this.deps.delayMs ?? NOTES_SEND_DELAY_MS);
  }

  /** Sends a waiting change now; without a connection it stays waiting. */
  flush(): void {
    this.stopTimer();
    if (this.unsent && this.deps.send(this.text)) this.unsent = false;
  }

  /**
   * Text from the service: "notes:init" on (re-)joining, "notes:update" from someone else. While
   * this user has changes not yet sent, theirs wins: an update is dropped, and an init (a re-join
   * after changes made offline) is answered with the waiting text at once.
   */
  receive(content: unknown, kind: 'init' | 'update'): void {
    if (typeof content !== 'string') return;
    if (this.unsent) {
      if (kind === 'init') this.flush();
      return;
    }
    const text = content.slice(0, NOTES_MAX_LENGTH);
    if (text === this.text) return;
    this.text = text;
    this.deps.onText(text);
  }

  /** Closing: what was typed in the last 400 ms still goes out. */
  close(): void {
    this.flush();
  }

  private stopTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
