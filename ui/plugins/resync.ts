// The stores ask for the dock and module registrations to follow them after every change; the
// registrations read the stores, so the link goes through this slot instead of an import.
let sync: (() => void) | null = null;

export function setRegistrationSync(fn: (() => void) | null): void {
  sync = fn;
}

export function resyncRegistrations(): void {
  try {
    sync?.();
  } catch (e) {
    console.error('[plugins] no pude actualizar el dock de plugins:', e);
  }
}
