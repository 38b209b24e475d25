// Types of update-feed.mjs, for the development service's TypeScript tests.

export const MINISIGN: string;

export class FeedError extends Error {}

export interface KeyPair {
  publicKeyFile: string;
  secretKeyFile: string;
  /** The public key file in Base64 (152 characters). */
  publicKeyBase64: string;
}

export function makeKeyPair(folder: string): KeyPair;

export function trustedComment(fields: { timestamp: number; name: string; version: string; platform: string }): string;

export interface FeedOptions {
  feed: string;
  packageFile: string;
  version: string;
  platform?: string;
  secretKeyFile: string;
  notes?: string;
  pubDate?: string;
  now?: Date;
}

export interface PlatformEntry {
  url: string;
  signature: string;
}

export interface FeedRecord {
  version: string;
  notes: string;
  pub_date: string;
  platforms: Record<string, PlatformEntry>;
}

export interface Feed {
  record: FeedRecord;
  recordFile: string;
  name: string;
  packagePath: string;
  signatureFile: string;
}

export function makeFeed(options: FeedOptions): Feed;
