// The chat feature: channel and room chat windows, their dock entry and realtime listeners.
export function registerChat(): void {}
