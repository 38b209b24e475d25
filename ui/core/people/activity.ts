// The user did something: features report it (starting to speak, pressing push-to-talk) and the
// away detector listens, without either knowing the other.
type Listener = () => void;
const listeners = new Set<Listener>();

export function reportActivity(): void {
  for (const l of [...listeners]) l();
}

export function onActivity(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
