import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeSocket } from '../../../core/realtime/fakeSocket';
import { setSocket } from '../../../core/realtime/socket';
import { doc } from '../testing';
import { useDocumentStore } from './documentStore';
import { registerDocumentListeners } from './realtime';

let sock: ReturnType<typeof fakeSocket>;
let off: () => void;
const s = () => useDocumentStore.getState();
const view = () => [s().documents.map((d) => d.id), s().currentDocumentId, s().currentPage];

beforeEach(() => {
  s().reset();
  s().setFollowing(true);
  sock = fakeSocket();
  setSocket(sock.socket);
  off = registerDocumentListeners();
});
afterEach(() => {
  off();
  setSocket(null);
});

describe('"document:state"', () => {
  it.each([
    ['with the presenter\'s document: current at its page', { documents: [doc('a'), doc('b')], documentId: 'a', page: 4 }, [['a', 'b'], 'a', 4]],
    ['without one: the list only', { documents: [doc('a'), doc('b')], documentId: null, page: 1 }, [['a', 'b'], null, 1]],
    ['naming a document not in the list: the list only', { documents: [doc('a')], documentId: 'zz', page: 2 }, [['a'], null, 1]],
    ['a malformed record is left out', { documents: [doc('a'), { id: 'b' }], documentId: 'a', page: 1 }, [['a'], 'a', 1]],
  ])('%s', (_l, payload, expected) => {
    sock.fire('document:state', payload);
    expect(view()).toEqual(expected);
  });

  it('no list: nothing changes', () => {
    sock.fire('document:state', { documents: [doc('a')] });
    sock.fire('document:state', { documentId: 'a' });
    sock.fire('document:state', null);
    expect(view()).toEqual([['a'], null, 1]);
  });

  it('again after a reconnection: a free viewer keeps what it shows, a following one goes to the presenter', () => {
    sock.fire('document:state', { documents: [doc('a'), doc('b')], documentId: 'a', page: 2 });
    s().setCurrentDocument('b');
    s().setFollowing(false);
    sock.fire('document:state', { documents: [doc('a'), doc('b')], documentId: 'a', page: 3 });
    expect(view()).toEqual([['a', 'b'], 'b', 1]);
    s().setFollowing(true);
    sock.fire('document:state', { documents: [doc('a'), doc('b')], documentId: 'a', page: 3 });
    expect(view()).toEqual([['a', 'b'], 'a', 3]);
  });
});

describe('"document:shared" and "document:deleted"', () => {
  it('a shared document is added and made current at its page', () => {
    sock.fire('document:state', { documents: [doc('a')], documentId: 'a', page: 3 });
    sock.fire('document:shared', { document: doc('b'), documentId: 'b', page: 1 });
    expect(view()).toEqual([['a', 'b'], 'b', 1]);
    sock.fire('document:shared', { document: { id: 'c' }, documentId: 'c', page: 1 });
    expect(view()).toEqual([['a', 'b'], 'b', 1]);
  });

  it('deleting the current document makes the last one current', () => {
    sock.fire('document:state', { documents: [doc('a'), doc('b'), doc('c')], documentId: 'a', page: 2 });
    sock.fire('document:deleted', { documentId: 'a' });
    expect(view()).toEqual([['b', 'c'], 'c', 1]);
    sock.fire('document:deleted', { documentId: 7 });
    expect(view()).toEqual([['b', 'c'], 'c', 1]);
  });
});

describe('"document:sync"', () => {
  beforeEach(() => {
    sock.fire('document:state', { documents: [doc('a', { uploaded_by: 'ana' }), doc('b', { uploaded_by: 'bo' })], documentId: 'a', page: 1 });
    s().setPageCount(5);
  });

  it.each([
    ['the uploader turns a page: followed', { documentId: 'a', page: 3, userId: 'ana' }, ['a', 3]],
    ['the uploader of the other document switches to it', { documentId: 'b', page: 2, userId: 'bo' }, ['b', 2]],
    ['another user, even one who uploaded something else: ignored', { documentId: 'a', page: 3, userId: 'bo' }, ['a', 1]],
    ['a page past the end: clamped to the last', { documentId: 'a', page: 99, userId: 'ana' }, ['a', 5]],
    ['page zero: the first', { documentId: 'a', page: 0, userId: 'ana' }, ['a', 1]],
    ['a fractional page: ignored', { documentId: 'a', page: 2.5, userId: 'ana' }, ['a', 1]],
    ['an unknown document: ignored', { documentId: 'zz', page: 2, userId: 'ana' }, ['a', 1]],
  ])('%s', (_l, payload, expected) => {
    sock.fire('document:sync', payload);
    expect([s().currentDocumentId, s().currentPage]).toEqual(expected);
  });

  it('not following: even the uploader is ignored', () => {
    s().setFollowing(false);
    sock.fire('document:sync', { documentId: 'a', page: 3, userId: 'ana' });
    sock.fire('document:sync', { documentId: 'b', page: 2, userId: 'bo' });
    expect([s().currentDocumentId, s().currentPage]).toEqual(['a', 1]);
  });

  it('a switch to another document clamps once its page count is known', () => {
    sock.fire('document:sync', { documentId: 'b', page: 8, userId: 'bo' });
    expect([s().currentDocumentId, s().currentPage, s().pageCount]).toEqual(['b', 8, null]);
    s().setPageCount(2);
    expect(s().currentPage).toBe(2);
  });
});
