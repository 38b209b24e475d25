import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, describe, it } from 'node:test';
import sharp from 'sharp';
import { DOCUMENT_ERRORS } from '../src/domain/documents.js';
import type { Service } from '../src/service.js';
import {
  api, createChannel, joinChannel, register, serviceForTests, settle, startTestService, type Client, type Payload, type TestUser,
} from './helpers.js';

const { svc, connect } = serviceForTests();

const MB = 1024 * 1024;
const pdf = (pad = 0) => Buffer.concat([
  Buffer.from('%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\ntrailer <</Root 1 0 R>>\n'),
  Buffer.alloc(pad, 0x20),
  Buffer.from('%%EOF\n'),
]);
const picture = (format: 'png' | 'jpeg' | 'gif' | 'webp') =>
  sharp({ create: { width: 4, height: 3, channels: 3, background: '#3b82f6' } })[format]().toBuffer();

interface Upload {
  bytes: Uint8Array;
  name: string;
  type?: string;
}

/** POSTs a multipart form the way the document viewer does: one part "file" (or the given field). */
async function upload(token: string | undefined, channelId: string, file: Upload | null, field = 'file') {
  const form = new FormData();
  if (file) form.append(field, new Blob([new Uint8Array(file.bytes)], { type: file.type ?? 'application/octet-stream' }), file.name);
  else form.append('nota', 'sin archivo');
  const res = await fetch(`${svc.url}/api/documents/upload?channelId=${encodeURIComponent(channelId)}`, {
    method: 'POST', body: form, headers: token ? { authorization: `Bearer ${token}` } : {},
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : undefined };
}

const content = (channelId: string, filename: string, headers: Record<string, string> = {}, method = 'GET') =>
  fetch(`${svc.url}/api/documents/${channelId}/${filename}`, { method, headers });

/** Every file under the service's documents folder, relative to it. */
function storedFiles(s: { config: { dataDir: string } } = svc): string[] {
  const root = join(s.config.dataDir, 'documents');
  const out: string[] = [];
  const visit = (dir: string) => {
    if (!existsSync(dir)) return;
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      if (e.isDirectory()) visit(join(dir, e.name));
      else out.push(relative(root, join(dir, e.name)));
    }
  };
  visit(root);
  return out.sort();
}

/** An owner, an admin, a plain member and an outsider; the owner and the member watch the documents. */
async function squad() {
  const owner = await register(svc);
  const admin = await register(svc);
  const member = await register(svc);
  const outsider = await register(svc);
  const channel = await createChannel(svc, owner, 'Documentos');
  await joinChannel(svc, admin, channel.invite_code);
  await joinChannel(svc, member, channel.invite_code);
  assert.equal((await api(svc, 'PATCH', `/api/channels/${channel.id}/members/${admin.id}`, { role: 'admin' }, owner.token)).status, 204);
  return { owner, admin, member, outsider, channel };
}

async function viewer(user: TestUser, channelId: string): Promise<{ client: Client; state: Payload }> {
  const client = await connect(user);
  const mark = client.mark();
  assert.deepEqual(await client.request('document:join', { channelId }), { ok: true });
  return { client, state: await client.next('document:state', () => true, 3000, mark) };
}

describe('document uploads', () => {
  it('keeps what the bytes are, whatever the name says, and refuses anything else', async () => {
    const { owner, member, channel } = await squad();
    const watcher = await viewer(owner, channel.id);
    assert.deepEqual(watcher.state, { documents: [], documentId: null, page: 1 });
    const html = Buffer.from('<!doctype html><script>alert(document.cookie)</script>');
    const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
    const cases: [string, Upload, number, string | null][] = [
      ['a PDF', { bytes: pdf(), name: 'Plan de vuelo.pdf', type: 'application/pdf' }, 201, 'application/pdf'],
      ['a PNG', { bytes: await picture('png'), name: 'mapa.png', type: 'image/png' }, 201, 'image/png'],
      ['a JPEG', { bytes: await picture('jpeg'), name: 'foto.jpeg', type: 'image/jpeg' }, 201, 'image/jpeg'],
      ['a GIF', { bytes: await picture('gif'), name: 'anim.gif' }, 201, 'image/gif'],
      ['a WebP', { bytes: await picture('webp'), name: 'nave.webp' }, 201, 'image/webp'],
      ['a PNG named .pdf stays a picture', { bytes: await picture('png'), name: 'informe.pdf', type: 'application/pdf' }, 201, 'image/png'],
      ['HTML named .png', { bytes: html, name: 'gato.png', type: 'image/png' }, 415, null],
      ['SVG', { bytes: svg, name: 'logo.svg', type: 'image/svg+xml' }, 415, null],
      ['text that only starts like a PDF', { bytes: Buffer.from('%PD nada'), name: 'x.pdf' }, 415, null],
      ['an empty file', { bytes: new Uint8Array(0), name: 'vacio.pdf' }, 415, null],
    ];
    const kept: Payload[] = [];
    for (const [label, file, status, type] of cases) {
      const before = storedFiles();
      const mark = watcher.client.mark();
      const res = await upload(member.token, channel.id, file);
      assert.equal(res.status, status, `${label}: ${JSON.stringify(res.body)}`);
      if (type === null) {
        assert.equal(res.body.error, DOCUMENT_ERRORS.type, label);
        assert.deepEqual(storedFiles(), before, `${label}: nothing kept`);
        continue;
      }
      const doc = res.body;
      assert.deepEqual(Object.keys(doc).sort(), ['created_at', 'filename', 'id', 'mime_type', 'original_name', 'size', 'uploaded_by'], label);
      assert.equal(doc.mime_type, type, label);
      assert.equal(doc.original_name, file.name, label);
      assert.equal(doc.uploaded_by, member.id, label);
      assert.equal(doc.size, file.bytes.length, label);
      assert.match(doc.filename, new RegExp(`^[0-9a-f]{32}\\.${{ 'application/pdf': 'pdf', 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp' }[type]}$`), label);
      // Every open viewer, the uploader's own included, is shown it at once.
      assert.deepEqual(await watcher.client.next('document:shared', () => true, 3000, mark), { document: doc, documentId: doc.id, page: 1 }, label);
      const served = await content(channel.id, doc.filename);
      assert.equal(served.status, 200, label);
      assert.equal(served.headers.get('content-type'), type, label);
      assert.deepEqual(Buffer.from(await served.arrayBuffer()), Buffer.from(file.bytes), label);
      kept.push(doc);
    }
    assert.equal(new Set(kept.map((d) => d.filename)).size, kept.length, 'every name is new');
    const late = await viewer(member, channel.id);
    assert.deepEqual(late.state.documents, kept, 'in upload order');
    assert.equal(late.state.documentId, kept.at(-1).id, 'the newest is shown');
    assert.equal(late.state.page, 1);
  });

  it('refuses a file of 25 MB and one byte, leaving nothing behind, and takes one of exactly 25 MB', async () => {
    const { owner, channel } = await squad();
    const before = storedFiles();
    const over = await upload(owner.token, channel.id, { bytes: pdf(25 * MB + 1 - pdf().length), name: 'grande.pdf' });
    assert.equal(over.status, 413);
    assert.equal(over.body.error, 'El archivo supera el máximo de 25 MB');
    assert.deepEqual(storedFiles(), before, 'no file left behind, not even the partial upload');
    const exact = await upload(owner.token, channel.id, { bytes: pdf(25 * MB - pdf().length), name: 'justo.pdf' });
    assert.equal(exact.status, 201, JSON.stringify(exact.body));
    assert.equal(exact.body.size, 25 * MB);
    assert.equal(statSync(join(svc.config.dataDir, 'documents', channel.id, exact.body.filename)).size, 25 * MB);
  });

  it('leaves nothing behind when the uploader goes away half way', async () => {
    const { owner, channel } = await squad();
    const before = storedFiles();
    const boundary = 'corte';
    const head = `--${boundary}\r\ncontent-disposition: form-data; name="file"; filename="a.pdf"\r\ncontent-type: application/pdf\r\n\r\n`;
    const { hostname, port } = new URL(svc.url);
    const req = request({
      hostname, port, method: 'POST', path: `/api/documents/upload?channelId=${channel.id}`,
      headers: { authorization: `Bearer ${owner.token}`, 'content-type': `multipart/form-data; boundary=${boundary}`, 'content-length': String(10 * MB) },
    });
    req.on('error', () => { /* the connection is cut on purpose */ });
    req.write(head);
    req.write(pdf(2 * MB));
    // Until the partial upload is on disk, then the connection is cut.
    const incoming = join(svc.config.dataDir, 'documents', '.incoming');
    const deadline = Date.now() + 5000;
    while (!(existsSync(incoming) && readdirSync(incoming).some((f) => statSync(join(incoming, f)).size > 0)) && Date.now() < deadline) await settle(20);
    req.destroy();
    while (storedFiles().length !== before.length && Date.now() < deadline) await settle(20);
    assert.deepEqual(storedFiles(), before);
    assert.deepEqual((await viewer(owner, channel.id)).state.documents, []);
  });

  it('refuses forms without a "file" part, other bodies, outsiders and unknown channels', async () => {
    const { owner, outsider, channel } = await squad();
    const before = storedFiles();
    const png = { bytes: await picture('png'), name: 'mapa.png' };
    const answer = async (res: Response) => ({ status: res.status, body: await res.json() as Payload });
    const raw = (body: BodyInit | undefined, type: string | undefined, path = `/api/documents/upload?channelId=${channel.id}`) => fetch(`${svc.url}${path}`, {
      method: 'POST', body, headers: { authorization: `Bearer ${owner.token}`, ...(type ? { 'content-type': type } : {}) },
    }).then(answer);
    const cutOff = '--b\r\ncontent-disposition: form-data; name="file"; filename="a.png"\r\n\r\n\x89PNG';
    const cases: [string, () => Promise<{ status: number; body: Payload }>, number, string | null][] = [
      ['a form with only a text field', () => upload(owner.token, channel.id, null), 400, DOCUMENT_ERRORS.noFile],
      ['a file under another name', () => upload(owner.token, channel.id, png, 'archivo'), 400, DOCUMENT_ERRORS.noFile],
      ['raw bytes, no form', () => raw(png.bytes, 'image/png'), 400, DOCUMENT_ERRORS.noFile],
      ['JSON', () => raw(JSON.stringify({ file: 'x' }), 'application/json'), 400, DOCUMENT_ERRORS.noFile],
      ['no body at all', () => raw(undefined, undefined), 400, DOCUMENT_ERRORS.noFile],
      ['a cut-off form', () => raw(cutOff, 'multipart/form-data; boundary=b'), 400, null],
      ['an outsider', () => upload(outsider.token, channel.id, png), 403, 'No sos miembro de este canal'],
      ['no token', () => upload(undefined, channel.id, png), 401, null],
      ['an unknown channel', () => upload(owner.token, 'no-such-channel', png), 404, 'Canal no encontrado'],
      ['no channelId', () => raw(undefined, undefined, '/api/documents/upload'), 400, null],
    ];
    for (const [label, send, status, error] of cases) {
      const { status: got, body } = await send();
      assert.equal(got, status, `${label}: ${JSON.stringify(body)}`);
      assert.equal(typeof body.error, 'string', label);
      if (error) assert.equal(body.error, error, label);
    }
    assert.deepEqual(storedFiles(), before, 'nothing kept');
    assert.deepEqual((await viewer(owner, channel.id)).state.documents, []);
  });

  it('keeps the original name as display text only', async () => {
    const { owner, channel } = await squad();
    const cases: [string, string, string][] = [
      ['a path', '../../etc/passwd.pdf', 'passwd.pdf'],
      ['control and bidirectional characters', 'inf\u0007orme\u202Efdp.exe\u0000.pdf', 'informefdp.exe.pdf'],
      ['accents', 'Misión Ñandú.pdf', 'Misión Ñandú.pdf'],
      ['a long name', `${'á'.repeat(250)}.pdf`, 'á'.repeat(200)],
      ['nothing visible', '\u200B\u0001', 'documento'],
    ];
    for (const [label, name, shown] of cases) {
      const res = await upload(owner.token, channel.id, { bytes: pdf(), name });
      assert.equal(res.status, 201, label);
      assert.equal(res.body.original_name, shown, label);
    }
  });
});

describe('document content', () => {
  it('serves only stored names of the channel, with ranges and the headers a PDF reader needs', async () => {
    const { owner, outsider, channel } = await squad();
    const other = await createChannel(svc, outsider, 'Otro');
    const bytes = pdf(1000);
    const doc = (await upload(owner.token, channel.id, { bytes, name: 'a.pdf' })).body;
    const theirs = (await upload(outsider.token, other.id, { bytes: await picture('png'), name: 'b.png' })).body;
    const size = bytes.length;

    const whole = await content(channel.id, doc.filename);
    assert.equal(whole.status, 200);
    for (const [header, value] of [
      ['content-type', 'application/pdf'], ['x-content-type-options', 'nosniff'], ['accept-ranges', 'bytes'], ['content-length', String(size)],
    ]) assert.equal(whole.headers.get(header), value, header);

    const refused: [string, string, string][] = [
      ['another channel\'s file under this channel', channel.id, theirs.filename],
      ['this file under another channel', other.id, doc.filename],
      ['the document id', channel.id, doc.id],
      ['upper-case hex', channel.id, doc.filename.toUpperCase()],
      ['a short name', channel.id, `${doc.filename.slice(1)}`],
      ['another extension', channel.id, doc.filename.replace('.pdf', '.svg')],
      ['a name that is not stored', channel.id, `${'0'.repeat(32)}.pdf`],
      ['the database, by a climb', channel.id, '..%2F..%2Fservice.sqlite3'],
      ['a climb into another folder', channel.id, `..%2F${other.id}%2F${theirs.filename}`],
    ];
    for (const [label, channelId, filename] of refused) {
      const res = await content(channelId, filename);
      assert.equal(res.status, 404, label);
      assert.equal((await res.json()).error, DOCUMENT_ERRORS.notFound, label);
    }

    const ranges: [string, number, string | null, [number, number] | null][] = [
      ['bytes=0-9', 206, `bytes 0-9/${size}`, [0, 10]],
      ['bytes=100-', 206, `bytes 100-${size - 1}/${size}`, [100, size]],
      ['bytes=-16', 206, `bytes ${size - 16}-${size - 1}/${size}`, [size - 16, size]],
      [`bytes=10-${size + 500}`, 206, `bytes 10-${size - 1}/${size}`, [10, size]],
      [`bytes=${size}-`, 416, `bytes */${size}`, null],
      ['bytes=-0', 416, `bytes */${size}`, null],
      ['bytes=0-1,5-6', 200, null, [0, size]],
      ['bytes=9-3', 200, null, [0, size]],
      ['items=0-1', 200, null, [0, size]],
    ];
    for (const [range, status, contentRange, slice] of ranges) {
      const res = await content(channel.id, doc.filename, { range });
      assert.equal(res.status, status, range);
      assert.equal(res.headers.get('content-range'), contentRange, range);
      const body = Buffer.from(await res.arrayBuffer());
      if (slice) {
        assert.deepEqual(body, bytes.subarray(...slice), range);
        assert.equal(res.headers.get('content-length'), String(slice[1] - slice[0]), range);
      }
    }
  });

  it('lets a PDF reader on the desktop origin ask for ranges and read the answer', async () => {
    const { owner, channel } = await squad();
    const doc = (await upload(owner.token, channel.id, { bytes: pdf(100), name: 'a.pdf' })).body;
    const origin = 'zefra://app';
    const preflight = await content(channel.id, doc.filename, {
      origin, 'access-control-request-method': 'GET', 'access-control-request-headers': 'range',
    }, 'OPTIONS');
    assert.ok(preflight.status === 204 || preflight.status === 200, String(preflight.status));
    assert.equal(preflight.headers.get('access-control-allow-origin'), origin);
    assert.match(preflight.headers.get('access-control-allow-headers') ?? '', /\brange\b/i);
    const ranged = await content(channel.id, doc.filename, { origin, range: 'bytes=0-4' });
    assert.equal(ranged.status, 206);
    assert.equal(ranged.headers.get('access-control-allow-origin'), origin);
    const exposed = (ranged.headers.get('access-control-expose-headers') ?? '').toLowerCase().split(/\s*,\s*/);
    for (const h of ['content-range', 'accept-ranges', 'content-length']) assert.ok(exposed.includes(h), h);
    assert.equal(await ranged.text(), '%PDF-');
  });
});

describe('document deletion', () => {
  it('is for the uploader, the owner, admins and manage_documents; viewers see it go', async () => {
    const { owner, admin, member, outsider, channel } = await squad();
    const manager = await register(svc);
    await joinChannel(svc, manager, channel.invite_code);
    const role = await api(svc, 'POST', `/api/channels/${channel.id}/roles`, { name: 'Archivo', color: null, permissions: ['manage_documents'] }, owner.token);
    assert.equal((await api(svc, 'PUT', `/api/channels/${channel.id}/members/${manager.id}/roles`, { roleIds: [role.body.id] }, owner.token)).status, 204);
    const watcher = await viewer(member, channel.id);
    const other = await createChannel(svc, outsider, 'Otro');
    const foreign = (await upload(outsider.token, other.id, { bytes: pdf(), name: 'ajeno.pdf' })).body;

    const cases: [string, TestUser, TestUser, number][] = [
      ['a plain member, someone else\'s', owner, member, 403],
      ['an outsider', member, outsider, 403],
      ['the uploader', member, member, 204],
      ['the owner', member, owner, 204],
      ['an admin', owner, admin, 204],
      ['manage_documents', owner, manager, 204],
    ];
    for (const [label, uploader, deleter, status] of cases) {
      const doc = (await upload(uploader.token, channel.id, { bytes: pdf(), name: `${label}.pdf` })).body;
      const path = join(svc.config.dataDir, 'documents', channel.id, doc.filename);
      assert.ok(existsSync(path), label);
      const mark = watcher.client.mark();
      const res = await api(svc, 'DELETE', `/api/documents/${channel.id}/${doc.id}`, undefined, deleter.token);
      assert.equal(res.status, status, `${label}: ${JSON.stringify(res.body)}`);
      if (status !== 204) {
        assert.equal((await content(channel.id, doc.filename)).status, 200, `${label}: still served`);
        continue;
      }
      assert.deepEqual(await watcher.client.next('document:deleted', () => true, 3000, mark), { documentId: doc.id }, label);
      assert.equal((await content(channel.id, doc.filename)).status, 404, label);
      assert.ok(!existsSync(path), `${label}: file removed`);
    }
    const missing: [string, string, string][] = [
      ['an unknown document', channel.id, 'no-such-document'],
      ['another channel\'s document under this channel', channel.id, foreign.id],
    ];
    for (const [label, channelId, id] of missing) {
      assert.equal((await api(svc, 'DELETE', `/api/documents/${channelId}/${id}`, undefined, owner.token)).status, 404, label);
    }
    assert.equal((await content(other.id, foreign.filename)).status, 200);
  });

  it('removes a channel\'s files with the channel', async () => {
    const { owner, channel } = await squad();
    const doc = (await upload(owner.token, channel.id, { bytes: pdf(), name: 'a.pdf' })).body;
    assert.ok(existsSync(join(svc.config.dataDir, 'documents', channel.id, doc.filename)), 'stored');
    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}`, undefined, owner.token)).status, 204);
    assert.ok(!existsSync(join(svc.config.dataDir, 'documents', channel.id)), 'the channel folder went');
    assert.equal((await content(channel.id, doc.filename)).status, 404);
  });
});

describe('document viewers', () => {
  it('relays the uploader\'s page to the others, stamped by the service, and ignores anyone else\'s', async () => {
    const { owner, member, outsider, channel } = await squad();
    const presenter = await viewer(owner, channel.id);
    const follower = await viewer(member, channel.id);
    const mine = (await upload(owner.token, channel.id, { bytes: pdf(), name: 'mio.pdf' })).body;
    const theirs = (await upload(member.token, channel.id, { bytes: pdf(), name: 'suyo.pdf' })).body;
    const other = await createChannel(svc, outsider, 'Otro');
    const foreign = (await upload(outsider.token, other.id, { bytes: pdf(), name: 'ajeno.pdf' })).body;
    await follower.client.next('document:shared', (p) => p.documentId === theirs.id);

    let mark = follower.client.mark();
    const ownMark = presenter.client.mark();
    // A forged userId in the payload changes nothing: the service says who sent it.
    assert.deepEqual(await presenter.client.request('document:sync', { channelId: channel.id, documentId: mine.id, page: 3, userId: member.id }), { ok: true });
    assert.deepEqual(await follower.client.next('document:sync', () => true, 3000, mark), { documentId: mine.id, page: 3, userId: owner.id });

    const ignored: [string, Client, object, string][] = [
      ['someone else\'s document, claiming its uploader', follower.client, { documentId: mine.id, page: 5, userId: owner.id }, DOCUMENT_ERRORS.notUploader],
      ['another channel\'s document', presenter.client, { documentId: foreign.id, page: 2 }, DOCUMENT_ERRORS.notFound],
      ['an unknown document', presenter.client, { documentId: 'nope', page: 2 }, DOCUMENT_ERRORS.notFound],
      ['page 0', presenter.client, { documentId: mine.id, page: 0 }, 'invalid_payload'],
      ['page 2.5', presenter.client, { documentId: mine.id, page: 2.5 }, 'invalid_payload'],
      ['page as text', presenter.client, { documentId: mine.id, page: '4' }, 'invalid_payload'],
    ];
    mark = follower.client.mark();
    const presenterMark = presenter.client.mark();
    for (const [label, client, payload, error] of ignored) {
      assert.deepEqual(await client.request('document:sync', { channelId: channel.id, ...payload }), { error }, label);
    }
    await settle();
    assert.deepEqual(follower.client.received('document:sync', mark), [], 'nothing relayed');
    assert.deepEqual(presenter.client.received('document:sync', presenterMark), [], 'nothing relayed');
    assert.deepEqual(presenter.client.received('document:sync', ownMark), [], 'never back to the sender');

    // What a late joiner is shown: the uploader's last page, not the ignored ones.
    const late = await viewer(member, channel.id);
    assert.equal(late.state.documentId, mine.id);
    assert.equal(late.state.page, 3);

    // The member presents their own document the same way.
    mark = presenter.client.mark();
    assert.deepEqual(await follower.client.request('document:sync', { channelId: channel.id, documentId: theirs.id, page: 2 }), { ok: true });
    assert.deepEqual(await presenter.client.next('document:sync', () => true, 3000, mark), { documentId: theirs.id, page: 2, userId: member.id });

    // Deleting the shown document shows the last one left, from its start.
    assert.equal((await api(svc, 'DELETE', `/api/documents/${channel.id}/${theirs.id}`, undefined, member.token)).status, 204);
    const after = await viewer(owner, channel.id);
    assert.deepEqual({ documentId: after.state.documentId, page: after.state.page }, { documentId: mine.id, page: 1 });
  });

  it('is for members only; joining again answers the state again; a removed member stops receiving', async () => {
    const { owner, member, outsider, channel } = await squad();
    const stranger = await connect(outsider);
    assert.deepEqual(await stranger.request('document:join', { channelId: channel.id }), { error: 'No sos miembro de este canal' });
    assert.deepEqual(await stranger.request('document:join', { channelId: 'no-such-channel' }), { error: 'Canal no encontrado' });
    const doc = (await upload(owner.token, channel.id, { bytes: pdf(), name: 'a.pdf' })).body;
    assert.deepEqual(await stranger.request('document:sync', { channelId: channel.id, documentId: doc.id, page: 1 }), { error: 'No abriste los documentos de este canal' });

    const watcher = await viewer(member, channel.id);
    // A reconnection: the new connection joins again and gets the whole state.
    watcher.client.close();
    const again = await viewer(member, channel.id);
    assert.deepEqual(again.state.documents.map((d: Payload) => d.id), [doc.id]);
    const twice = again.client.mark();
    assert.deepEqual(await again.client.request('document:join', { channelId: channel.id }), { ok: true });
    assert.deepEqual((await again.client.next('document:state', () => true, 3000, twice)).documents.map((d: Payload) => d.id), [doc.id]);

    assert.equal((await api(svc, 'DELETE', `/api/channels/${channel.id}/members/${member.id}`, undefined, owner.token)).status, 204);
    const mark = again.client.mark();
    const presenter = await viewer(owner, channel.id);
    await upload(owner.token, channel.id, { bytes: pdf(), name: 'b.pdf' });
    await presenter.client.next('document:shared');
    await presenter.client.request('document:sync', { channelId: channel.id, documentId: doc.id, page: 2 });
    await settle();
    assert.deepEqual(again.client.received('document:shared', mark), []);
    assert.deepEqual(again.client.received('document:sync', mark), []);
    assert.deepEqual(await again.client.request('document:sync', { channelId: channel.id, documentId: doc.id, page: 1 }), { error: 'No abriste los documentos de este canal' });
  });
});

describe('document space and leftovers', () => {
  const folders: string[] = [];
  const running: Service[] = [];
  after(async () => {
    for (const s of running) await s.close();
    for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  });
  // Closed, never stopped, between starts: stopping would remove the data folder.
  const serviceOn = async (dataDir: string, env: Record<string, string> = {}) => {
    const s = await startTestService({ ZEFRA_DATA_DIR: dataDir, ...env });
    running.push(s);
    return s;
  };
  const uploadTo = async (s: Service, token: string, channelId: string, bytes: Uint8Array) => {
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(bytes)]), 'a.pdf');
    const res = await fetch(`${s.url}/api/documents/upload?channelId=${channelId}`, { method: 'POST', body: form, headers: { authorization: `Bearer ${token}` } });
    return { status: res.status, body: await res.json() };
  };

  it('holds each channel to its total and removes, at start, files that no record names', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'zefra-documents-test-'));
    folders.push(dataDir);
    // 0.01 MB: 10,485 bytes for the channel.
    let s = await serviceOn(dataDir, { ZEFRA_CHANNEL_DOCUMENTS_MAX_MB: '0.01' });
    const owner = await register(s);
    const channel = await createChannel(s, owner, 'Lleno');
    const first = await uploadTo(s, owner.token, channel.id, pdf(6000));
    assert.equal(first.status, 201);
    const before = storedFiles(s);
    const second = await uploadTo(s, owner.token, channel.id, pdf(6000));
    assert.equal(second.status, 413);
    assert.match(second.body.error, /^Los documentos del canal ya ocupan/);
    assert.deepEqual(storedFiles(s), before, 'nothing left behind');
    assert.equal((await uploadTo(s, owner.token, channel.id, pdf(3000))).status, 201, 'what still fits goes in');
    const full = await uploadTo(s, owner.token, channel.id, pdf(2000));
    assert.equal(full.status, 413, 'full');
    await s.close();

    const root = join(dataDir, 'documents');
    const junk = [
      join(root, '.incoming', `${'a'.repeat(32)}.part`),
      join(root, channel.id, `${'b'.repeat(32)}.pdf`),
      join(root, 'deleted-channel', `${'c'.repeat(32)}.png`),
    ];
    for (const path of junk) {
      mkdirSync(join(path, '..'), { recursive: true });
      writeFileSync(path, 'x');
    }
    s = await serviceOn(dataDir);
    for (const path of junk) assert.ok(!existsSync(path), path);
    assert.ok(!existsSync(join(root, 'deleted-channel')), 'the deleted channel folder went');
    const served = await fetch(`${s.url}/api/documents/${channel.id}/${first.body.filename}`);
    assert.equal(served.status, 200, 'recorded documents stay');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), pdf(6000));
  });
});
