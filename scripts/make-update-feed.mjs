#!/usr/bin/env node
// Builds a signed update feed for the development service (ZEFRA_UPDATE_FEED=<folder>): copies the
// package into <folder>/files/, signs it with minisign and writes <folder>/latest.json.
// The secret key must be one made without a password (minisign -G -W).
import { parseArgs } from 'node:util';
import { FeedError, makeFeed } from '../tests/lib/update-feed.mjs';

const USAGE = `Usage: node scripts/make-update-feed.mjs --feed <folder> --package <file> --version <x.y.z>
         --secret-key <minisign secret key> [--platform linux-x86_64] [--notes <text>] [--pub-date <ISO date>]`;

function fail(message) {
  console.error(`make-update-feed: ${message}\n${USAGE}`);
  process.exit(2);
}

let values;
try {
  ({ values } = parseArgs({
    options: {
      feed: { type: 'string' },
      package: { type: 'string' },
      version: { type: 'string' },
      platform: { type: 'string' },
      'secret-key': { type: 'string' },
      notes: { type: 'string' },
      'pub-date': { type: 'string' },
      help: { type: 'boolean', short: 'h' },
    },
    strict: true,
    allowPositionals: false,
  }));
} catch (err) {
  fail(err.message);
}
if (values.help) {
  console.log(USAGE);
  process.exit(0);
}

try {
  const { record, recordFile, packagePath } = makeFeed({
    feed: values.feed,
    packageFile: values.package,
    version: values.version,
    platform: values.platform,
    secretKeyFile: values['secret-key'],
    notes: values.notes,
    pubDate: values['pub-date'],
  });
  const platform = Object.keys(record.platforms)[0];
  console.log(`${recordFile}: version ${record.version} for ${platform}, package ${packagePath}`);
} catch (err) {
  if (err instanceof FeedError) fail(err.message);
  throw err;
}
