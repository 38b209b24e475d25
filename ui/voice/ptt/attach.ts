// Feeds the window's input, its gamepads and the host's global events to the transmit triggers
// while a room is joined.
import { listen } from '../../core/host';
import { useChannelStore } from '../../community/channels/channelStore';
import { useBindingStore } from '../bindings/bindingStore';
import { eventModifiers } from '../bindings/binding';
import { padButtons } from '../bindings/capture';
import { useVoiceStore } from '../voiceStore';
import { otherRoomIds } from '../whisper/resolve';
import { transmitCues } from './cues';
import { TransmitTriggers } from './triggers';

const TEXT_INPUTS = new Set(['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number']);

/** Whether a key or click on this target is typing rather than a command. */
export function takesText(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const el = target as HTMLElement;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return TEXT_INPUTS.has(el.getAttribute('type')?.toLowerCase() ?? '');
  return el.isContentEditable || !!el.closest('[contenteditable=""], [contenteditable="true"]');
}

export function createTransmitTriggers(): TransmitTriggers {
  const voice = () => useVoiceStore.getState();
  return new TransmitTriggers({
    bindings: () => useBindingStore.getState().bindings,
    captureActive: () => useBindingStore.getState().bindingCaptureActive,
    pageHasFocus: () => document.hasFocus(),
    otherRooms: () => {
      const { rooms, selectedChannelId } = useChannelStore.getState();
      return otherRoomIds(rooms, selectedChannelId, voice().currentRoomId);
    },
    isMuted: () => voice().isMuted,
    pttHeld: () => voice().pttHeld,
    setPttHeld: (held) => voice().setPttHeld(held),
    whisperActive: () => voice().whisperTarget !== null || voice().whisperAllActive,
    startWhisperAll: (rooms) => voice().startWhisperAll(rooms),
    stopWhisperAll: () => voice().stopWhisperAll(),
    pressCue: () => transmitCues.press(),
    releaseCue: () => transmitCues.release(),
  });
}

/** Starts listening; the returned function stops and lets go of anything still held, without cues. */
export function attachTransmitTriggers(triggers: TransmitTriggers = createTransmitTriggers()): () => void {
  const onKeyDown = (e: KeyboardEvent) => {
    if (triggers.keyDown({ code: e.code, repeat: e.repeat, modifiers: eventModifiers(e), editable: takesText(e.target) })) e.preventDefault();
  };
  const onKeyUp = (e: KeyboardEvent) => {
    if (triggers.keyUp(e.code)) e.preventDefault();
  };
  const onMouseDown = (e: MouseEvent) => triggers.mouseDown(e.button, takesText(e.target));
  const onMouseUp = (e: MouseEvent) => triggers.mouseUp(e.button);
  const onBlur = () => triggers.windowBlur();
  const onFocus = () => triggers.windowFocus();
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('mousedown', onMouseDown);
  window.addEventListener('mouseup', onMouseUp);
  window.addEventListener('blur', onBlur);
  window.addEventListener('focus', onFocus);

  let frame = 0;
  let polling = typeof requestAnimationFrame === 'function';
  const poll = () => {
    if (!polling) return;
    triggers.gamepadFrame(padButtons());
    frame = requestAnimationFrame(poll);
  };
  if (polling) frame = requestAnimationFrame(poll);

  let stopped = false;
  const unlisten: (() => void)[] = [];
  const hostListen = <T,>(event: string, handler: (p: T) => void) =>
    void listen<T>(event, (e) => handler(e.payload)).then((off) => (stopped ? off() : unlisten.push(off)));
  hostListen<{ code?: unknown; pressed?: unknown }>('global-key', (p) => {
    if (typeof p?.code === 'string' && typeof p.pressed === 'boolean') triggers.globalKey(p.code, p.pressed);
  });
  hostListen<{ button?: unknown; pressed?: unknown }>('global-mouse', (p) => {
    if (typeof p?.button === 'number' && typeof p.pressed === 'boolean') triggers.globalMouse(p.button, p.pressed);
  });

  return () => {
    stopped = true;
    polling = false;
    cancelAnimationFrame(frame);
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('mousedown', onMouseDown);
    window.removeEventListener('mouseup', onMouseUp);
    window.removeEventListener('blur', onBlur);
    window.removeEventListener('focus', onFocus);
    for (const off of unlisten.splice(0)) off();
    triggers.windowBlur();
    triggers.windowFocus();
  };
}
