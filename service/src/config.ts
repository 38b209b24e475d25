import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { PasswordLimits } from './domain/sign-in-limits.js';

export type LogLevel = 'trace' | 'debug' | 'info' | 'warn' | 'error' | 'fatal' | 'silent';
const LOG_LEVELS: LogLevel[] = ['trace', 'debug', 'info', 'warn', 'error', 'fatal', 'silent'];

export interface Config {
  host: string;
  port: number;
  dataDir: string;
  rtcAnnouncedIp: string;
  rtcListenIp: string;
  rtcMinPort: number;
  rtcMaxPort: number;
  /** How many users the media port range serves at least: each holds at most its share. */
  rtcMinUsers: number;
  /** Multiplies every per-user budget of relayed events and room joins. */
  eventBudgetScale: number;
  corsOrigins: string[];
  logLevel: LogLevel;
  workerBin: string;
  /** A sign-in token unused for this long stops working; each use starts the period again. */
  tokenTtlMs: number;
  /** Accounts one client address may create per hour (by registration or through the sign-in broker). */
  signupsPerHour: number;
  /** Chat and direct message sends per user: a burst, then a steady rate per second. */
  chatBurst: number;
  chatPerSecond: number;
  dmBurst: number;
  dmPerSecond: number;
  /** Live realtime connections one user may hold; each may hold media ports. */
  connectionsPerUser: number;
  passwordLimits: PasswordLimits;
  /** Segments a channel's whiteboard keeps; the oldest go first. */
  whiteboardHistoryMax: number;
  /** Largest document one upload may carry, and what one channel's documents may take in all (bytes). */
  documentMaxBytes: number;
  channelDocumentsMaxBytes: number;
  /** The plugin origin: a second listener serving the plugin folder's files. */
  pluginHost: string;
  pluginPort: number;
  /** Folder of `<id>/<version>/` plugin folders; the catalogue is read from it at start. */
  pluginsDir: string;
  /** Origin put in front of install base URLs; empty: the plugin listener's own address. */
  pluginOrigin: string;
  /** Unlocks the development administration routes; empty: they do not exist. */
  adminToken: string;
  /** Folder holding the update feed (`latest.json`, `files/`); empty: no release is offered. */
  updateFeedDir: string;
}

type Env = Record<string, string | undefined>;

interface Setting {
  name: string;
  description: string;
  fallback: (env: Env) => string;
}

function defaultDataDir(env: Env): string {
  const base = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith('/')
    ? env.XDG_DATA_HOME
    : join(env.HOME || homedir(), '.local', 'share');
  return join(base, 'zefra-dev-service');
}

// Same location as scripts/sfu-worker-path.sh, so a plain `npm start` finds the cached build.
export function defaultWorkerBin(env: Env): string {
  const cache = env.ZEFRA_CACHE || join(env.HOME || homedir(), '.cache', 'zefra');
  return join(cache, 'mediasoup-worker-3.11.21', 'mediasoup-worker');
}

// The repository's plugins/ folder, next to service/.
const REPOSITORY_PLUGINS = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'plugins');

/** Shorter admin tokens are refused: the routes they unlock revoke plugins for everyone. */
export const ADMIN_TOKEN_MIN_LENGTH = 16;

export const SETTINGS: Setting[] = [
  { name: 'ZEFRA_HOST', description: 'address the HTTP and Socket.IO server listens on', fallback: () => '127.0.0.1' },
  { name: 'ZEFRA_PORT', description: 'TCP port of the HTTP and Socket.IO server (0 picks a free one)', fallback: () => '8787' },
  { name: 'ZEFRA_DATA_DIR', description: 'folder holding the SQLite database', fallback: defaultDataDir },
  { name: 'ZEFRA_RTC_ANNOUNCED_IP', description: 'address announced to WebRTC clients (a LAN address for a squad)', fallback: () => '127.0.0.1' },
  {
    name: 'ZEFRA_RTC_LISTEN_IP',
    description: 'address the SFU binds its UDP/TCP ports to (loopback when announcing loopback, else 0.0.0.0)',
    fallback: (env) => (isLoopback(env.ZEFRA_RTC_ANNOUNCED_IP || '127.0.0.1') ? '127.0.0.1' : '0.0.0.0'),
  },
  { name: 'ZEFRA_RTC_MIN_PORT', description: 'lowest port of the SFU media port range', fallback: () => '40000' },
  { name: 'ZEFRA_RTC_MAX_PORT', description: 'highest port of the SFU media port range', fallback: () => '44999' },
  {
    name: 'ZEFRA_RTC_MIN_USERS',
    description: 'users the media port range must serve at once; each user holds at most range / this many ports',
    fallback: () => '16',
  },
  {
    name: 'ZEFRA_EVENT_BUDGET_SCALE',
    description: 'multiplies the per-user budgets of relayed events and room joins (a load rig may need more)',
    fallback: () => '1',
  },
  {
    name: 'ZEFRA_CORS_ORIGINS',
    description: 'comma-separated allowed browser origins; "host:*" allows any port',
    fallback: () => 'zefra://app,http://127.0.0.1:*,http://localhost:*',
  },
  { name: 'ZEFRA_TOKEN_TTL_DAYS', description: 'days a sign-in token stays valid after its last use', fallback: () => '30' },
  { name: 'ZEFRA_SIGNUPS_PER_HOUR', description: 'accounts one client address may create per hour', fallback: () => '20' },
  { name: 'ZEFRA_CHAT_BURST', description: 'chat messages one user may send at once', fallback: () => '10' },
  { name: 'ZEFRA_CHAT_PER_SECOND', description: 'chat messages per second one user may send after the burst', fallback: () => '2' },
  { name: 'ZEFRA_DM_BURST', description: 'direct messages one user may send at once', fallback: () => '10' },
  { name: 'ZEFRA_DM_PER_SECOND', description: 'direct messages per second one user may send after the burst', fallback: () => '1' },
  {
    name: 'ZEFRA_CONNECTIONS_PER_USER',
    description: 'live realtime connections one user may hold (each holds at most 2 media ports)',
    fallback: () => '10',
  },
  { name: 'ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT', description: 'wrong passwords an account name gets before lockouts start', fallback: () => '5' },
  { name: 'ZEFRA_PASSWORD_FAILURES_PER_ADDRESS', description: 'wrong passwords a client address gets before lockouts start', fallback: () => '20' },
  { name: 'ZEFRA_LOCKOUT_FIRST_SECONDS', description: 'first password lockout; each further failure doubles it', fallback: () => '30' },
  { name: 'ZEFRA_LOCKOUT_MAX_MINUTES', description: 'longest password lockout, and how long a quiet key keeps its failures', fallback: () => '60' },
  {
    name: 'ZEFRA_WHITEBOARD_HISTORY',
    description: 'segments a channel whiteboard keeps (a late joiner gets them all); the oldest are dropped',
    fallback: () => '20000',
  },
  { name: 'ZEFRA_DOCUMENT_MAX_MB', description: 'largest document one upload may carry, in MB (1 MB = 1,048,576 bytes)', fallback: () => '25' },
  { name: 'ZEFRA_CHANNEL_DOCUMENTS_MAX_MB', description: 'space all documents of one channel may take, in MB', fallback: () => '500' },
  { name: 'ZEFRA_PLUGIN_HOST', description: 'address the plugin origin (the plugin files) listens on', fallback: () => '127.0.0.1' },
  {
    name: 'ZEFRA_PLUGIN_PORT',
    description: 'TCP port of the plugin origin (0 picks a free one; the default with ZEFRA_PORT=0)',
    // A service on a free port (tests, benchmarks) must not hold the one fixed plugin port.
    fallback: (env) => (env.ZEFRA_PORT?.trim() === '0' ? '0' : '8788'),
  },
  { name: 'ZEFRA_PLUGINS_DIR', description: 'folder of <id>/<version>/ plugins served by the plugin origin and listed in the catalogue', fallback: () => REPOSITORY_PLUGINS },
  {
    name: 'ZEFRA_PLUGIN_ORIGIN',
    description: 'origin clients load plugins from (e.g. http://192.168.1.20:8788); empty: the plugin listener\'s address',
    fallback: () => '',
  },
  {
    name: 'ZEFRA_ADMIN_TOKEN',
    description: `token of the development administration routes (plugin revocation), at least ${ADMIN_TOKEN_MIN_LENGTH} characters; empty: off`,
    fallback: () => '',
  },
  {
    name: 'ZEFRA_UPDATE_FEED',
    description: 'folder of the update feed (latest.json and files/, made by scripts/make-update-feed.mjs); empty: no updates',
    fallback: () => '',
  },
  { name: 'ZEFRA_LOG_LEVEL', description: `log level (${LOG_LEVELS.join(', ')})`, fallback: () => 'info' },
  { name: 'MEDIASOUP_WORKER_BIN', description: 'mediasoup worker binary (built by scripts/build-sfu-worker.sh)', fallback: defaultWorkerBin },
];

export class ConfigError extends Error {}

function isLoopback(ip: string): boolean {
  return ip === '::1' || ip.startsWith('127.');
}

/** Whether other computers can reach a server listening on this address. */
export function listensBeyondLoopback(host: string): boolean {
  return !(isLoopback(host) || host.toLowerCase() === 'localhost');
}

function positive(name: string, raw: string, integer: boolean, max: number): number {
  const n = Number(raw);
  if (!(integer ? /^\d+$/ : /^\d+(\.\d+)?$/).test(raw) || !(n > 0) || n > max) {
    throw new ConfigError(`${name} must be ${integer ? 'a whole' : 'a'} number above 0 and at most ${max}, got "${raw}"`);
  }
  return n;
}

const MEGABYTE = 1024 * 1024;

/** A size setting in MB, fractions allowed (a test may want a few kilobytes), as whole bytes. */
function megabytes(name: string, raw: string): number {
  return Math.max(1, Math.floor(positive(name, raw, false, 1_000_000) * MEGABYTE));
}

function isIp(value: string): boolean {
  return /^(\d{1,3})(\.\d{1,3}){3}$/.test(value) && value.split('.').every((p) => Number(p) <= 255)
    || /^[0-9a-fA-F:]+$/.test(value) && value.includes(':');
}

function port(name: string, raw: string, allowZero: boolean): number {
  if (!/^\d+$/.test(raw)) throw new ConfigError(`${name} must be a port number, got "${raw}"`);
  const n = Number(raw);
  if (n > 65535 || (!allowZero && n < 1)) throw new ConfigError(`${name} out of range: ${raw}`);
  return n;
}

export function loadConfig(env: Env = process.env): Config {
  const get = (name: string) => {
    const setting = SETTINGS.find((s) => s.name === name)!;
    const value = env[name];
    return value !== undefined && value.trim() !== '' ? value.trim() : setting.fallback(env);
  };
  const host = get('ZEFRA_HOST');
  const rtcAnnouncedIp = get('ZEFRA_RTC_ANNOUNCED_IP');
  const rtcListenIp = get('ZEFRA_RTC_LISTEN_IP');
  for (const [name, value] of [['ZEFRA_RTC_ANNOUNCED_IP', rtcAnnouncedIp], ['ZEFRA_RTC_LISTEN_IP', rtcListenIp]]) {
    if (!isIp(value)) throw new ConfigError(`${name} must be an IP address, got "${value}"`);
  }
  const rtcMinPort = port('ZEFRA_RTC_MIN_PORT', get('ZEFRA_RTC_MIN_PORT'), false);
  const rtcMaxPort = port('ZEFRA_RTC_MAX_PORT', get('ZEFRA_RTC_MAX_PORT'), false);
  if (rtcMinPort > rtcMaxPort) throw new ConfigError('ZEFRA_RTC_MIN_PORT is above ZEFRA_RTC_MAX_PORT');
  const minUsersText = get('ZEFRA_RTC_MIN_USERS');
  const rtcMinUsers = Number(minUsersText);
  if (!/^\d{1,6}$/.test(minUsersText) || rtcMinUsers < 1) {
    throw new ConfigError(`ZEFRA_RTC_MIN_USERS must be a whole number from 1 to 999999, got "${minUsersText}"`);
  }
  const scaleText = get('ZEFRA_EVENT_BUDGET_SCALE');
  const eventBudgetScale = Number(scaleText);
  if (!/^\d{1,6}(\.\d+)?$/.test(scaleText) || !(eventBudgetScale > 0)) {
    throw new ConfigError(`ZEFRA_EVENT_BUDGET_SCALE must be a number above 0, got "${scaleText}"`);
  }
  const logLevel = get('ZEFRA_LOG_LEVEL') as LogLevel;
  if (!LOG_LEVELS.includes(logLevel)) throw new ConfigError(`ZEFRA_LOG_LEVEL must be one of ${LOG_LEVELS.join(', ')}`);
  const lockoutFirstMs = positive('ZEFRA_LOCKOUT_FIRST_SECONDS', get('ZEFRA_LOCKOUT_FIRST_SECONDS'), false, 86_400) * 1000;
  const lockoutMaxMs = positive('ZEFRA_LOCKOUT_MAX_MINUTES', get('ZEFRA_LOCKOUT_MAX_MINUTES'), false, 10_080) * 60_000;
  if (lockoutMaxMs < lockoutFirstMs) throw new ConfigError('ZEFRA_LOCKOUT_MAX_MINUTES is shorter than ZEFRA_LOCKOUT_FIRST_SECONDS');
  const pluginHost = get('ZEFRA_PLUGIN_HOST');
  if (!isIp(pluginHost) && pluginHost.toLowerCase() !== 'localhost') {
    throw new ConfigError(`ZEFRA_PLUGIN_HOST must be an IP address or localhost, got "${pluginHost}"`);
  }
  const pluginOrigin = get('ZEFRA_PLUGIN_ORIGIN');
  if (pluginOrigin && !/^https?:\/\/[^/?#\s]+$/.test(pluginOrigin)) {
    throw new ConfigError(`ZEFRA_PLUGIN_ORIGIN must be an origin such as http://127.0.0.1:8788 (no path), got "${pluginOrigin}"`);
  }
  const adminToken = get('ZEFRA_ADMIN_TOKEN');
  if (adminToken && adminToken.length < ADMIN_TOKEN_MIN_LENGTH) {
    throw new ConfigError(`ZEFRA_ADMIN_TOKEN must have at least ${ADMIN_TOKEN_MIN_LENGTH} characters`);
  }
  const updateFeed = get('ZEFRA_UPDATE_FEED');
  const corsOrigins = get('ZEFRA_CORS_ORIGINS').split(',').map((o) => o.trim()).filter(Boolean);
  return {
    host,
    port: port('ZEFRA_PORT', get('ZEFRA_PORT'), true),
    dataDir: get('ZEFRA_DATA_DIR'),
    rtcAnnouncedIp,
    rtcListenIp,
    rtcMinPort,
    rtcMaxPort,
    rtcMinUsers,
    eventBudgetScale,
    corsOrigins,
    logLevel,
    workerBin: get('MEDIASOUP_WORKER_BIN'),
    tokenTtlMs: Math.round(positive('ZEFRA_TOKEN_TTL_DAYS', get('ZEFRA_TOKEN_TTL_DAYS'), false, 3650) * 86_400_000),
    signupsPerHour: positive('ZEFRA_SIGNUPS_PER_HOUR', get('ZEFRA_SIGNUPS_PER_HOUR'), true, 1_000_000),
    chatBurst: positive('ZEFRA_CHAT_BURST', get('ZEFRA_CHAT_BURST'), true, 100_000),
    chatPerSecond: positive('ZEFRA_CHAT_PER_SECOND', get('ZEFRA_CHAT_PER_SECOND'), false, 100_000),
    dmBurst: positive('ZEFRA_DM_BURST', get('ZEFRA_DM_BURST'), true, 100_000),
    dmPerSecond: positive('ZEFRA_DM_PER_SECOND', get('ZEFRA_DM_PER_SECOND'), false, 100_000),
    connectionsPerUser: positive('ZEFRA_CONNECTIONS_PER_USER', get('ZEFRA_CONNECTIONS_PER_USER'), true, 1000),
    whiteboardHistoryMax: positive('ZEFRA_WHITEBOARD_HISTORY', get('ZEFRA_WHITEBOARD_HISTORY'), true, 1_000_000),
    documentMaxBytes: megabytes('ZEFRA_DOCUMENT_MAX_MB', get('ZEFRA_DOCUMENT_MAX_MB')),
    channelDocumentsMaxBytes: megabytes('ZEFRA_CHANNEL_DOCUMENTS_MAX_MB', get('ZEFRA_CHANNEL_DOCUMENTS_MAX_MB')),
    pluginHost,
    pluginPort: port('ZEFRA_PLUGIN_PORT', get('ZEFRA_PLUGIN_PORT'), true),
    pluginsDir: resolve(get('ZEFRA_PLUGINS_DIR')),
    pluginOrigin,
    adminToken,
    updateFeedDir: updateFeed ? resolve(updateFeed) : '',
    passwordLimits: {
      freePerAccount: positive('ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT', get('ZEFRA_PASSWORD_FAILURES_PER_ACCOUNT'), true, 1_000_000),
      freePerAddress: positive('ZEFRA_PASSWORD_FAILURES_PER_ADDRESS', get('ZEFRA_PASSWORD_FAILURES_PER_ADDRESS'), true, 1_000_000),
      lockoutFirstMs,
      lockoutMaxMs,
    },
  };
}

/** Exact origins, or "scheme://host:*" for any port of that host. */
export function originAllowed(origin: string, allowed: string[]): boolean {
  for (const entry of allowed) {
    if (entry === '*' || entry === origin) return true;
    if (entry.endsWith(':*')) {
      const prefix = entry.slice(0, -1);
      if (origin.startsWith(prefix) && /^\d{1,5}$/.test(origin.slice(prefix.length))) return true;
      if (origin === entry.slice(0, -2)) return true;
    }
  }
  return false;
}

export function helpText(env: Env = process.env): string {
  const lines = [
    'Zefra development service: REST, Socket.IO realtime and mediasoup SFU.',
    '',
    'Usage: npm start -w service [-- --help]',
    '',
    'Environment variables (default in brackets):',
  ];
  for (const s of SETTINGS) {
    lines.push(`  ${s.name.padEnd(24)} ${s.description}`);
    lines.push(`  ${''.padEnd(24)} [${s.fallback(env)}]`);
  }
  return lines.join('\n');
}
