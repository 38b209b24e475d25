// The ding of incoming whispers and direct messages. Voice owns the sound and its spacing and
// installs the player; other features ask for a ding without depending on voice.
let player: (() => void) | null = null;

export function setDingPlayer(play: (() => void) | null): void {
  player = play;
}

/** Plays the ding (under its own rules); does nothing before voice installed its player. */
export function requestDing(): void {
  player?.();
}
