import type { Config } from '../config.js';
import type { Catalogue } from '../domain/plugins.js';
import type { SignInLimits } from '../domain/sign-in-limits.js';
import type { RealtimeNotifier } from '../notifier.js';
import type { DocumentFiles } from '../store/document-files.js';
import type { Stores } from '../store/stores.js';
import type { UserRow } from '../store/users.js';
import type { GoogleSessions } from './google-sessions.js';

declare module 'fastify' {
  interface FastifyRequest {
    /** Set by the bearer-token check for every authenticated route. */
    user: UserRow;
    token: string;
  }
}

/** What every group of routes is registered with. */
export interface HttpDeps extends Stores {
  config: Config;
  /** Looked up per call: the realtime side starts after the HTTP app is built. */
  notifier: () => RealtimeNotifier;
  googleSessions: GoogleSessions;
  /** Account creations and password attempts per client address and account. */
  signInLimits: SignInLimits;
  /** The bytes of channel documents, in the data folder. */
  documentFiles: DocumentFiles;
  /** The plugins of the plugin folder, read at start. */
  catalogue: Catalogue;
  /** The origin clients load plugin files from: install base URLs start with it. */
  pluginOrigin: () => string;
  /** What others see of a user's status ("offline" for invisible); undefined while nobody can be connected. */
  presence?: (userId: string) => string;
}
