import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import sharp from 'sharp';
import { openDatabase } from '../src/db.js';
import { PICTURE_ERRORS } from '../src/domain/pictures.js';
import {
  api, createChannel, createRoom, joinChannel, register, serviceForTests, startTestService, type Payload, type TestUser,
} from './helpers.js';

const { svc, connect } = serviceForTests();

const dataUrl = (type: string, bytes: Buffer) => `data:${type};base64,${bytes.toString('base64')}`;

/** A picture of the given size: left half red, right half blue, so a centre crop keeps both. */
async function halves(width: number, height: number, format: 'png' | 'jpeg' | 'webp' | 'gif'): Promise<Buffer> {
  const left = await sharp({ create: { width: Math.ceil(width / 2), height, channels: 3, background: '#ff0000' } }).png().toBuffer();
  return sharp({ create: { width, height, channels: 3, background: '#0000ff' } })
    .composite([{ input: left, left: 0, top: 0 }])
    .toFormat(format)
    .toBuffer();
}

/** Random pixels compress badly: a large file in bytes, not only in pixels. */
async function noise(width: number, height: number): Promise<Buffer> {
  const raw = Buffer.alloc(width * height * 3);
  for (let i = 0; i < raw.length; i++) raw[i] = (i * 2654435761) >>> 24;
  return sharp(raw, { raw: { width, height, channels: 3 } }).jpeg({ quality: 95 }).toBuffer();
}

const AVATAR_URL = /^\/api\/users\/([0-9a-f-]{36})\/avatar\?v=([0-9a-f]{16})$/;
const CHANNEL_URL = /^\/api\/channels\/([0-9a-f-]{36})\/image\?v=([0-9a-f]{16})$/;

async function setAvatar(user: TestUser, avatarUrl: string | null) {
  return api(svc, 'PATCH', '/api/auth/profile', { avatarUrl }, user.token);
}

async function fetchPicture(path: string, headers: Record<string, string> = {}) {
  const res = await fetch(svc.url + path, { headers });
  return { res, bytes: Buffer.from(await res.arrayBuffer()) };
}

/** What is stored and served: a 256 by 256 JPEG, whatever was sent. */
async function assertSquareJpeg(bytes: Buffer) {
  const meta = await sharp(bytes).metadata();
  assert.deepEqual([meta.format, meta.width, meta.height], ['jpeg', 256, 256]);
}

describe('picture uploads', () => {
  it('stores a picture as a 256 square JPEG and refuses what is not a raster picture', async () => {
    const png = await halves(300, 200, 'png');
    const jpeg = await halves(640, 480, 'jpeg');
    const huge = await halves(6000, 4000, 'jpeg');
    const heavy = await noise(900, 700);
    const truncatedJpeg = jpeg.subarray(0, Math.floor(jpeg.length / 2));
    const truncatedPng = png.subarray(0, Math.floor(png.length / 2));
    const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><rect width="10" height="10"/></svg>');

    // [case, avatarUrl sent, expected: 'stored', null (removed) or the error text of a 400]
    const cases: [string, string | null, 'stored' | null | string][] = [
      ['valid PNG', dataUrl('image/png', png), 'stored'],
      ['valid JPEG', dataUrl('image/jpeg', jpeg), 'stored'],
      ['valid WebP', dataUrl('image/webp', await halves(120, 120, 'webp')), 'stored'],
      ['huge picture (24 megapixels)', dataUrl('image/jpeg', huge), 'stored'],
      ['heavy file, far beyond what records used to carry', dataUrl('image/jpeg', heavy), 'stored'],
      ['declared type differs from the bytes', dataUrl('image/png', jpeg), 'stored'],
      ['text posing as image/png', dataUrl('image/png', Buffer.from('hola, esto no es una imagen')), PICTURE_ERRORS.notPicture],
      ['HTML posing as image/jpeg', dataUrl('image/jpeg', Buffer.from('<html><script>alert(1)</script></html>')), PICTURE_ERRORS.notPicture],
      ['truncated JPEG', dataUrl('image/jpeg', truncatedJpeg), PICTURE_ERRORS.notPicture],
      ['truncated PNG', dataUrl('image/png', truncatedPng), PICTURE_ERRORS.notPicture],
      ['non-image data URL', dataUrl('text/plain', Buffer.from('hola')), PICTURE_ERRORS.notDataUrl],
      ['data URL that is not base64', 'data:image/png,%89PNG', PICTURE_ERRORS.notDataUrl],
      ['SVG', dataUrl('image/svg+xml', svg), PICTURE_ERRORS.svg],
      ['SVG posing as image/png', dataUrl('image/png', svg), PICTURE_ERRORS.notPicture],
      ['null removes it', null, null],
    ];
    for (const [label, avatarUrl, expected] of cases) {
      const user = await register(svc);
      if (expected !== 'stored') assert.equal((await setAvatar(user, dataUrl('image/png', png))).status, 200, `${label}: the picture before`);
      const before = (await api(svc, 'GET', '/api/auth/me', undefined, user.token)).body.avatarUrl;
      const res = await setAvatar(user, avatarUrl);
      const me = (await api(svc, 'GET', '/api/auth/me', undefined, user.token)).body;
      if (expected === 'stored') {
        assert.equal(res.status, 200, `${label}: ${JSON.stringify(res.body)}`);
        const match = AVATAR_URL.exec(res.body.user.avatarUrl);
        assert.ok(match, `${label}: ${res.body.user.avatarUrl}`);
        assert.equal(match[1], user.id);
        assert.equal(me.avatarUrl, res.body.user.avatarUrl, label);
        const { res: served, bytes } = await fetchPicture(res.body.user.avatarUrl);
        assert.equal(served.status, 200, label);
        await assertSquareJpeg(bytes);
        assert.ok(bytes.length < 40_000, `${label}: ${bytes.length} bytes stored`);
      } else if (expected === null) {
        assert.equal(res.status, 200, label);
        assert.equal(res.body.user.avatarUrl, null, label);
        assert.equal(me.avatarUrl, null, label);
        assert.equal((await fetchPicture(before)).res.status, 404, `${label}: the stored copy is gone`);
      } else {
        assert.equal(res.status, 400, label);
        assert.equal(res.body.error, expected, label);
        assert.equal(me.avatarUrl, before, `${label}: the refusal changed nothing`);
        assert.equal((await fetchPicture(before)).res.status, 200, `${label}: the earlier picture is still served`);
      }
    }
  });

  it('keeps https pictures as URLs and drops the stored copy', async () => {
    const user = await register(svc);
    const stored = (await setAvatar(user, dataUrl('image/png', await halves(64, 64, 'png')))).body.user.avatarUrl;
    const res = await setAvatar(user, 'https://cdn.example/a.png');
    assert.equal(res.body.user.avatarUrl, 'https://cdn.example/a.png');
    assert.equal((await fetchPicture(stored)).res.status, 404);
    assert.equal((await setAvatar(user, stored)).status, 400, 'a path the record no longer has is not a picture');
    // Sending back the URL the record has changes nothing.
    const mine = (await setAvatar(user, dataUrl('image/png', await halves(64, 64, 'png')))).body.user.avatarUrl;
    assert.deepEqual((await setAvatar(user, mine)).body.user.avatarUrl, mine);
  });
});

describe('serving pictures', () => {
  it('serves the bytes with their type, nosniff and caching by version', async () => {
    const user = await register(svc);
    const first = (await setAvatar(user, dataUrl('image/png', await halves(300, 300, 'png')))).body.user.avatarUrl as string;
    const [, , v1] = AVATAR_URL.exec(first)!;

    const { res, bytes } = await fetchPicture(first);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
    assert.equal(res.headers.get('etag'), `"${v1}"`);
    assert.match(res.headers.get('cache-control')!, /max-age=31536000/);
    assert.deepEqual(bytes.subarray(0, 3), Buffer.from([0xff, 0xd8, 0xff]));

    const revalidated = await fetchPicture(first, { 'if-none-match': `"${v1}"` });
    assert.equal(revalidated.res.status, 304);
    assert.equal(revalidated.bytes.length, 0);

    // The same picture again keeps its URL; another one gets a new version.
    const same = (await setAvatar(user, dataUrl('image/png', await halves(300, 300, 'png')))).body.user.avatarUrl;
    assert.equal(same, first);
    const second = (await setAvatar(user, dataUrl('image/jpeg', await noise(200, 200)))).body.user.avatarUrl as string;
    const [, , v2] = AVATAR_URL.exec(second)!;
    assert.notEqual(v2, v1);

    // The old URL now answers with the new picture, which must not be kept under it.
    const stale = await fetchPicture(first);
    assert.equal(stale.res.status, 200);
    assert.equal(stale.res.headers.get('etag'), `"${v2}"`);
    assert.equal(stale.res.headers.get('cache-control'), 'no-cache');
    assert.equal((await fetchPicture(first, { 'if-none-match': `"${v1}"` })).res.status, 200, 'an old ETag no longer matches');
  });

  it('answers 404 for users and channels without a stored picture', async () => {
    const user = await register(svc);
    const channel = await createChannel(svc, user);
    for (const path of [`/api/users/${user.id}/avatar`, `/api/users/nobody/avatar?v=1`, `/api/channels/${channel.id}/image`]) {
      const res = await api(svc, 'GET', path);
      assert.equal(res.status, 404, path);
      assert.equal(typeof res.body.error, 'string');
    }
  });
});

describe('channel pictures', () => {
  it('stores the channel picture once and puts its URL in the channel record', async () => {
    const owner = await register(svc);
    const member = await register(svc);
    const channel = await createChannel(svc, owner, 'Con imagen');
    await joinChannel(svc, member, channel.invite_code);

    const saved = await api(svc, 'PATCH', `/api/channels/${channel.id}`, { name: 'Con imagen', imageUrl: dataUrl('image/jpeg', await halves(500, 300, 'jpeg')) }, owner.token);
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    const match = CHANNEL_URL.exec(saved.body.image_url);
    assert.ok(match, saved.body.image_url);
    assert.equal(match[1], channel.id);
    const listed = (await api(svc, 'GET', '/api/channels', undefined, member.token)).body.find((c: Payload) => c.id === channel.id);
    assert.equal(listed.image_url, saved.body.image_url);
    const { res, bytes } = await fetchPicture(saved.body.image_url);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
    await assertSquareJpeg(bytes);

    const refused = await api(svc, 'PATCH', `/api/channels/${channel.id}`, { imageUrl: dataUrl('image/svg+xml', Buffer.from('<svg/>')) }, owner.token);
    assert.deepEqual([refused.status, refused.body.error], [400, PICTURE_ERRORS.svg]);
    assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}`, { imageUrl: 'https://cdn.example/c.jpg' }, owner.token)).status, 400,
      'channel pictures are uploads, not links');
    assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}`, { imageUrl: saved.body.image_url }, member.token)).status, 403);

    const removed = await api(svc, 'PATCH', `/api/channels/${channel.id}`, { imageUrl: null }, owner.token);
    assert.equal(removed.body.image_url, null);
    assert.equal((await fetchPicture(saved.body.image_url)).res.status, 404);
  });
});

describe('records carry the picture URL', () => {
  it('in chat history, channels:status, room occupants, profile updates and the members list', async () => {
    const owner = await register(svc);
    const member = await register(svc);
    const channel = await createChannel(svc, owner, 'Registros');
    await joinChannel(svc, member, channel.invite_code);
    const room = await createRoom(svc, owner, channel.id, 'Puente');
    const url = (await setAvatar(owner, dataUrl('image/png', await halves(400, 400, 'png')))).body.user.avatarUrl as string;
    assert.match(url, AVATAR_URL);

    const a = await connect(owner);
    const b = await connect(member);
    const scope = { channelId: channel.id, roomId: null };
    assert.equal((await a.request('chat:join', scope)).error, undefined);
    for (let i = 0; i < 3; i++) assert.equal((await a.request('chat:send', { ...scope, content: `m${i}` })).error, undefined);
    assert.equal((await b.request('chat:join', scope)).error, undefined);
    const history = await b.request('chat:history', { ...scope, limit: 50 });
    assert.deepEqual(history.messages.map((m: Payload) => m.avatarUrl), [url, url, url]);

    const markB = b.mark();
    assert.equal((await a.request('room:join', { roomId: room.id })).error, undefined);
    const status = await b.next('channels:status', (s) => s[room.id]?.members.length === 1, 3000, markB);
    assert.equal(status[room.id].members[0].avatarUrl, url);
    const joined = await b.request('room:join', { roomId: room.id });
    assert.deepEqual(joined.currentOccupants.map((o: Payload) => o.avatarUrl), [url]);

    const members = (await api(svc, 'GET', `/api/channels/${channel.id}/members`, undefined, member.token)).body;
    assert.deepEqual(members.map((m: Payload) => [m.id, m.avatarUrl]), [[owner.id, url], [member.id, null]]);

    // A new picture announced to the room carries the new URL, whatever the event's payload says.
    const next = (await setAvatar(owner, dataUrl('image/jpeg', await noise(300, 300)))).body.user.avatarUrl as string;
    const markUpdate = b.mark();
    a.send('user:profile-updated', { newUsername: owner.username, avatarUrl: dataUrl('image/png', Buffer.alloc(10)) });
    assert.equal((await b.next('room:user-updated', () => true, 3000, markUpdate)).avatarUrl, next);
    const after = await b.next('channels:status', (s) => s[room.id]?.members.some((m: Payload) => m.avatarUrl === next), 3000, markUpdate);
    assert.ok(JSON.stringify(after).length < 2000, `channels:status is ${JSON.stringify(after).length} characters`);
  });
});

describe('databases with inline pictures', () => {
  it('moves inline data URLs to the picture store at start and keeps what cannot be decoded', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-svc-pictures-'));
    try {
      const inline = dataUrl('image/png', await halves(320, 240, 'png'));
      const broken = dataUrl('image/jpeg', (await halves(320, 240, 'jpeg')).subarray(0, 300));
      const channelInline = dataUrl('image/jpeg', await halves(256, 256, 'jpeg'));
      const db = openDatabase(dataDir);
      const insertUser = db.prepare('INSERT INTO users (id, username, avatar_url, created_at) VALUES (?, ?, ?, 0)');
      insertUser.run('00000000-0000-4000-8000-000000000001', 'viejo_uno', inline);
      insertUser.run('00000000-0000-4000-8000-000000000002', 'viejo_dos', broken);
      insertUser.run('00000000-0000-4000-8000-000000000003', 'viejo_tres', 'https://cdn.example/t.png');
      db.prepare("INSERT INTO channels (id, name, image_url, invite_code, owner_id, created_at) VALUES (?, 'Viejo', ?, 'OLDCODE234', ?, 0)")
        .run('00000000-0000-4000-8000-0000000000c1', channelInline, '00000000-0000-4000-8000-000000000001');
      db.close();

      const started = await startTestService({ ZEFRA_DATA_DIR: dataDir });
      try {
        const avatarOf = (id: string) => (started.users.byId(id)!.avatar_url);
        const moved = avatarOf('00000000-0000-4000-8000-000000000001')!;
        assert.match(moved, AVATAR_URL);
        assert.equal(avatarOf('00000000-0000-4000-8000-000000000002'), broken, 'an undecodable picture stays as it was');
        assert.equal(avatarOf('00000000-0000-4000-8000-000000000003'), 'https://cdn.example/t.png');
        const channelUrl = started.channels.byId('00000000-0000-4000-8000-0000000000c1')!.image_url!;
        assert.match(channelUrl, CHANNEL_URL);
        for (const path of [moved, channelUrl]) {
          const res = await fetch(started.url + path);
          assert.equal(res.headers.get('content-type'), 'image/jpeg', path);
          await assertSquareJpeg(Buffer.from(await res.arrayBuffer()));
        }
      } finally {
        await started.stop();
      }
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
