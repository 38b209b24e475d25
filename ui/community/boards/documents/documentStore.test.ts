import { beforeEach, describe, expect, it } from 'vitest';
import { doc } from '../testing';
import { readDocument, syncTarget, useDocumentStore } from './documentStore';

const s = () => useDocumentStore.getState();
const view = () => ({ current: s().currentDocumentId, page: s().currentPage, count: s().pageCount });

beforeEach(() => {
  s().reset();
  s().setFollowing(true);
});

describe('the document list', () => {
  it.each([
    ['the current one (in the middle) removed: the last becomes current', ['a', 'b', 'c'], 'b', 'b', 'c', ['a', 'c']],
    ['the current one (the last) removed: the new last becomes current', ['a', 'b', 'c'], 'c', 'c', 'b', ['a', 'b']],
    ['the only one removed: none is current', ['a'], 'a', 'a', null, []],
    ['another one removed: the current stays, at its page', ['a', 'b', 'c'], 'b', 'a', 'b', ['b', 'c']],
    ['an unknown one: nothing changes', ['a', 'b'], 'a', 'x', 'a', ['a', 'b']],
  ])('%s', (_l, ids, current, removed, expected, left) => {
    s().setDocuments(ids.map((id) => doc(id)));
    s().setCurrentDocument(current);
    s().setPageCount(9);
    s().setPage(4);
    s().removeDocument(removed);
    expect(s().documents.map((d) => d.id)).toEqual(left);
    expect(s().currentDocumentId).toBe(expected);
    expect(s().currentPage).toBe(expected === current ? 4 : 1);
  });

  it('adding a document appends it; the same id again replaces it in place', () => {
    s().setDocuments([doc('a'), doc('b')]);
    s().addDocument(doc('c'));
    s().addDocument(doc('a', { original_name: 'nuevo.pdf' }));
    expect(s().documents.map((d) => [d.id, d.original_name])).toEqual([['a', 'nuevo.pdf'], ['b', 'b.pdf'], ['c', 'c.pdf']]);
  });

  it('a new list without the current document applies the removal rule; with it, keeps the page', () => {
    s().setDocuments([doc('a'), doc('b')]);
    s().setCurrentDocument('a');
    s().setPage(3);
    s().setDocuments([doc('a'), doc('c')]);
    expect(view()).toEqual({ current: 'a', page: 3, count: null });
    s().setDocuments([doc('c'), doc('d')]);
    expect(view()).toEqual({ current: 'd', page: 1, count: null });
  });

  it('choosing a document starts at page 1 with its count unknown; an unknown id changes nothing', () => {
    s().setDocuments([doc('a'), doc('b')]);
    s().setCurrentDocument('a');
    s().setPageCount(5);
    s().setPage(5);
    s().setCurrentDocument('zz');
    expect(view()).toEqual({ current: 'a', page: 5, count: 5 });
    s().setCurrentDocument('b');
    expect(view()).toEqual({ current: 'b', page: 1, count: null });
  });

  it('reset empties everything but leaves following as it was', () => {
    s().setDocuments([doc('a')]);
    s().setCurrentDocument('a');
    s().setPage(2);
    s().setFollowing(false);
    s().reset();
    expect({ ...view(), documents: s().documents, following: s().following }).toEqual({ current: null, page: 1, count: null, documents: [], following: false });
  });
});

describe('pages', () => {
  beforeEach(() => {
    s().setDocuments([doc('a')]);
    s().setCurrentDocument('a');
  });

  it.each([
    ['within the count', 3, 3],
    ['past the last page: the last', 12, 5],
    ['zero: the first', 0, 1],
    ['negative: the first', -4, 1],
    ['a fraction: ignored', 2.5, 2],
    ['not a number: ignored', Number.NaN, 2],
    ['infinity: ignored', Infinity, 2],
  ])('%s', (_l, page, expected) => {
    s().setPageCount(5);
    s().setPage(2);
    s().setPage(page);
    expect(s().currentPage).toBe(expected);
  });

  it('before the count is known any whole page is kept; the count then pulls it back in', () => {
    s().setPage(40);
    expect(s().currentPage).toBe(40);
    s().setPageCount(3);
    expect(view()).toEqual({ current: 'a', page: 3, count: 3 });
  });

  it.each([0, -1, 2.5, Number.NaN])('a page count of %s is refused', (count) => {
    s().setPageCount(4);
    s().setPageCount(count);
    expect(s().pageCount).toBe(4);
  });

  it('no page without a current document', () => {
    s().setCurrentDocument(null);
    s().setPage(3);
    expect(s().currentPage).toBe(1);
  });
});

describe('the sync rule', () => {
  const docs = [doc('a', { uploaded_by: 'ana' }), doc('b', { uploaded_by: 'bo' })];
  it.each([
    ['the uploader of the document, while following', true, { documentId: 'a', page: 3, userId: 'ana' }, { documentId: 'a', page: 3 }],
    ['another user, even while following', true, { documentId: 'a', page: 3, userId: 'bo' }, null],
    ['the uploader of another document', true, { documentId: 'b', page: 3, userId: 'ana' }, null],
    ['the uploader, while not following', false, { documentId: 'a', page: 3, userId: 'ana' }, null],
    ['a document not in the list', true, { documentId: 'zz', page: 1, userId: 'ana' }, null],
    ['no sender', true, { documentId: 'a', page: 3 }, null],
    ['a page that is not a whole number', true, { documentId: 'a', page: 1.5, userId: 'ana' }, null],
    ['a page as text', true, { documentId: 'a', page: '2', userId: 'ana' }, null],
    ['a page out of range still names a page (clamped when shown)', true, { documentId: 'a', page: 999, userId: 'ana' }, { documentId: 'a', page: 999 }],
    ['nothing at all', true, null, null],
  ])('%s', (_l, following, notice, expected) => {
    expect(syncTarget({ documents: docs, following }, notice)).toEqual(expected);
  });
});

describe('document records from the service', () => {
  const good = { id: 'd1', filename: '0123456789abcdef0123456789abcdef.pdf', original_name: 'plan.pdf', mime_type: 'application/pdf', uploaded_by: 'ana', size: 9 };
  it('keeps the fields the viewer uses', () => {
    expect(readDocument(good)).toEqual({ id: 'd1', filename: good.filename, original_name: 'plan.pdf', mime_type: 'application/pdf', uploaded_by: 'ana' });
  });
  it.each([
    ['no id', { ...good, id: '' }],
    ['an id that is a path', { ...good, id: '../../auth/me' }],
    ['a served name that climbs out of the channel', { ...good, filename: '../../api/x' }],
    ['a served name with a slash', { ...good, filename: 'a/b.pdf' }],
    ['a served name starting with a dot', { ...good, filename: '.pdf' }],
    ['no type', { ...good, mime_type: undefined }],
    ['no uploader', { ...good, uploaded_by: 7 }],
    ['not an object', 'd1'],
  ])('refused: %s', (_l, raw) => {
    expect(readDocument(raw)).toBeNull();
  });
});
