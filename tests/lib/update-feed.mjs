// A signed update feed in a folder, the way the development service serves one: latest.json and
// the packages under files/, each signed with minisign. Used by scripts/make-update-feed.mjs and by
// the tests that need a real release.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

export const MINISIGN = process.env.MINISIGN || 'minisign';

const VERSION = /^\d+\.\d+\.\d+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/;
const PLATFORM = /^(linux|darwin|windows)-(x86|x86_64|arm|aarch64)$/;

export class FeedError extends Error {}

function minisign(args) {
  // The keys are made without a password (-W), so nothing is ever asked on the terminal.
  const run = spawnSync(MINISIGN, args, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
  if (run.error) throw new FeedError(`minisign cannot run (${MINISIGN}): ${run.error.message}`);
  if (run.status !== 0) {
    throw new FeedError(`minisign ${args[0]} failed (exit ${run.status}): ${(run.stderr || run.stdout).trim()}`);
  }
  return run.stdout;
}

/**
 * A new key pair without a password in `folder` (zefra.pub, zefra.key; existing ones are an
 * error). `publicKeyBase64` is the public key file in Base64, the form the host is built with.
 */
export function makeKeyPair(folder) {
  mkdirSync(folder, { recursive: true });
  const publicKeyFile = join(folder, 'zefra.pub');
  const secretKeyFile = join(folder, 'zefra.key');
  minisign(['-G', '-W', '-p', publicKeyFile, '-s', secretKeyFile]);
  return { publicKeyFile, secretKeyFile, publicKeyBase64: readFileSync(publicKeyFile).toString('base64') };
}

/** The trusted comment signed with a package: the host compares its version and platform with the record's. */
export function trustedComment({ timestamp, name, version, platform }) {
  return `timestamp:${timestamp} file:${name} version:${version} platform:${platform}`;
}

function checkOptions({ feed, packageFile, version, platform, secretKeyFile, notes, pubDate }) {
  if (!feed) throw new FeedError('the feed folder is missing (--feed)');
  if (!packageFile) throw new FeedError('the package is missing (--package)');
  if (!secretKeyFile) throw new FeedError('the secret key is missing (--secret-key)');
  if (typeof version !== 'string' || !VERSION.test(version)) {
    throw new FeedError(`the version must be a semantic version such as 0.49.0, got ${JSON.stringify(version)}`);
  }
  if (!PLATFORM.test(platform)) {
    throw new FeedError(`the platform must be <linux|darwin|windows>-<x86|x86_64|arm|aarch64>, got ${JSON.stringify(platform)}`);
  }
  if (notes !== undefined && typeof notes !== 'string') throw new FeedError('the notes must be text');
  if (pubDate !== undefined && !(/^\d{4}-\d{2}-\d{2}T/.test(pubDate) && !Number.isNaN(Date.parse(pubDate)))) {
    throw new FeedError(`the publication date must be an ISO 8601 date and time, got ${JSON.stringify(pubDate)}`);
  }
  if (!existsSync(packageFile) || !statSync(packageFile).isFile()) throw new FeedError(`the package is not a file: ${packageFile}`);
  if (!existsSync(secretKeyFile)) throw new FeedError(`the secret key file does not exist: ${secretKeyFile}`);
}

/** Written beside and moved into place: a service reading the feed never sees half a file. */
function writeAtomically(path, text) {
  const temporary = `${path}.${process.pid}.tmp`;
  writeFileSync(temporary, text);
  renameSync(temporary, path);
}

/**
 * Puts `packageFile` in the feed as files/<package name>-<version>, signs it (the signature beside
 * it as <name>.minisig) and writes latest.json naming it for `platform` with a relative URL, which
 * the service answers as an absolute one. An earlier latest.json is replaced.
 *
 * Options: feed, packageFile, version, platform ("linux-x86_64"), secretKeyFile, notes, pubDate
 * (ISO; now by default), now (a Date, for the signature's timestamp and the default date).
 */
export function makeFeed(options) {
  const opts = { ...options, platform: options.platform ?? 'linux-x86_64' };
  checkOptions(opts);
  const now = opts.now ?? new Date();
  const name = `${basename(opts.packageFile)}-${opts.version}`;
  // The service serves plain names only; a hidden one would be refused.
  if (name.startsWith('.')) throw new FeedError(`the package's name must not start with ".": ${basename(opts.packageFile)}`);
  const files = join(opts.feed, 'files');
  mkdirSync(files, { recursive: true });
  const packagePath = join(files, name);
  const signatureFile = `${packagePath}.minisig`;
  copyFileSync(opts.packageFile, packagePath);
  const timestamp = Math.floor(now.getTime() / 1000);
  try {
    minisign(['-S', '-s', opts.secretKeyFile, '-m', packagePath, '-x', signatureFile,
      '-t', trustedComment({ timestamp, name, version: opts.version, platform: opts.platform })]);
  } catch (err) {
    // An unsigned package is never left where the feed could name it.
    rmSync(packagePath, { force: true });
    rmSync(signatureFile, { force: true });
    throw err;
  }
  const record = {
    version: opts.version,
    notes: opts.notes ?? '',
    pub_date: opts.pubDate ?? now.toISOString(),
    platforms: {
      [opts.platform]: { url: `files/${name}`, signature: readFileSync(signatureFile).toString('base64') },
    },
  };
  const recordFile = join(opts.feed, 'latest.json');
  writeAtomically(recordFile, `${JSON.stringify(record, null, 2)}\n`);
  return { record, recordFile, name, packagePath, signatureFile };
}
