// At every start of the main window: ask the host for a newer release and, when there is one,
// install it and start the program again. The user cannot decline; the update screen covers the
// application meanwhile, and any failure gives the application back on the old version.
import {
  checkForUpdate,
  installUpdate,
  isHost,
  listen,
  relaunchProgram,
  windowLabel,
  type HostEvent,
  type UpdaterProgressEvent,
  type UpdaterStatusEvent,
} from '../host';
import { useUpdateStore } from './updateStore';

/** Set just before the relaunch, so that the run the installer starts does not check again. */
export const JUST_UPDATED_KEY = 'zefra-just-updated';
const UNKNOWN_ERROR = 'Error desconocido';

// Whether this page skips the check, decided once per page: a remount of the root (React's strict
// mode does one) must not check after the first mount already consumed the mark.
const skipDecided = new WeakMap<Storage, boolean>();

function consumeJustUpdated(storage: Storage): boolean {
  let skip = skipDecided.get(storage);
  if (skip === undefined) {
    try {
      skip = storage.getItem(JUST_UPDATED_KEY) !== null;
      if (skip) storage.removeItem(JUST_UPDATED_KEY);
    } catch (e) {
      console.error('[updater]', e);
      skip = false;
    }
    skipDecided.set(storage, skip);
  }
  return skip;
}

function isProgress(p: unknown): p is UpdaterProgressEvent {
  const { chunkLength, contentLength } = (p ?? {}) as Partial<Record<keyof UpdaterProgressEvent, unknown>>;
  const count = (n: unknown) => typeof n === 'number' && Number.isFinite(n) && n >= 0;
  return count(chunkLength) && (contentLength === null || contentLength === undefined || count(contentLength));
}

/**
 * Runs the update check once for the main window's application root; answers the cleanup for the
 * root's effect, after which late answers and events change nothing. Does nothing outside the
 * desktop program and in the overlay window.
 */
export function startUpdateFlow(storage: Storage = localStorage): () => void {
  if (!isHost() || windowLabel() === 'overlay') return () => {};
  if (consumeJustUpdated(storage)) return () => {};

  const store = useUpdateStore.getState;
  let live = true;
  let installed = false;
  const stops: (() => void)[] = [];
  const stopListening = () => stops.splice(0).forEach((stop) => stop());
  const keep = (stop: () => void) => (live ? stops.push(stop) : stop());

  const installDone = () => {
    if (installed) return;
    installed = true;
    store().done();
    try {
      storage.setItem(JUST_UPDATED_KEY, '1');
    } catch (e) {
      console.error('[updater]', e);
    }
    // On failure the screen stays: the old program is gone from the disk.
    relaunchProgram().catch((e) => console.error('[updater] relaunch:', e));
  };

  const onStatus = ({ payload }: HostEvent<UpdaterStatusEvent>) => {
    if (!live) return;
    switch (payload?.status) {
      case 'PENDING':
        if (!installed) store().downloading();
        break;
      case 'DONE':
        installDone();
        break;
      case 'ERROR':
        store().failed(typeof payload.error === 'string' && payload.error !== '' ? payload.error : UNKNOWN_ERROR);
        break;
    }
  };

  const onProgress = ({ payload }: HostEvent<UpdaterProgressEvent>) => {
    if (live && isProgress(payload)) store().addProgress(payload.chunkLength, payload.contentLength ?? null);
  };

  void (async () => {
    try {
      keep(await listen<UpdaterStatusEvent>('updater:status', onStatus));
      if (!live) return;
      keep(await listen<UpdaterProgressEvent>('updater:progress', onProgress));
      if (!live) return;
      store().checking();
      const answer = await checkForUpdate();
      if (!live) return;
      if (!answer.available) {
        store().idle();
        stopListening();
        return;
      }
      store().available(answer.version);
      await installUpdate();
      // The answer comes after "DONE"; it also stands in for an event that never arrived.
      if (live) installDone();
    } catch (e) {
      if (!live || installed) return;
      console.error('[updater]', e);
      stopListening();
      store().idle();
    }
  })();

  return () => {
    live = false;
    stopListening();
  };
}
