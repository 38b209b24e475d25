import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useLayoutStore } from '../../core/layout/layoutStore';
import { modulesToCloseOnSwitch, panelsIn, useRegistries } from '../../core/layout/registry';
import { fakeSocket } from '../../core/realtime/fakeSocket';
import { attachRealtimeListeners } from '../../core/realtime/listeners';
import { useAuthStore } from '../../core/stores/authStore';
import { mount } from '../../core/testing/mount';
import { useChannelStore } from '../channels/channelStore';
import { useDocumentStore } from './documents/documentStore';
import { registerSharedBoards } from './register';
import { doc } from './testing';

const dock = (id: string) => useRegistries.getState().dock[id];
const open = () => useLayoutStore.getState().modules.map((m) => [m.id, m.type, m.title, m.channelId ?? null, m.width, m.height]);

beforeAll(() => registerSharedBoards());
beforeEach(() => {
  useLayoutStore.setState({ modules: [] });
  useChannelStore.setState({ selectedChannelId: 'c1' });
});

describe('the board window types', () => {
  it.each([
    ['whiteboard', 'Pizarra personal', 720, 520, false],
    ['whiteboard-channel', 'Pizarra del canal', 720, 520, true],
    ['notes', 'Notas personales', 420, 400, false],
    ['notes-channel', 'Notas del canal', 420, 400, true],
    ['document-viewer', 'Documentos', 680, 560, true],
  ])('"%s": "%s", %i × %i, closes on a channel switch: %s', (id, title, width, height, closes) => {
    const type = useRegistries.getState().modules[id];
    expect([type.title, type.defaultSize, type.closeOnChannelSwitch, type.surface, type.origin]).toEqual([title, { width, height }, closes, 'canvas', 'core']);
  });

  it('a channel switch closes the shared ones of the old channel and keeps the personal ones', () => {
    const modules = ['whiteboard', 'whiteboard-channel', 'notes', 'notes-channel', 'document-viewer'].map((type) => ({ id: type, type, channelId: 'c1' }));
    expect(modulesToCloseOnSwitch(modules as never, 'c2')).toEqual(['whiteboard-channel', 'notes-channel', 'document-viewer']);
  });
});

describe('the dock entries', () => {
  it.each([
    ['whiteboard', 'Pizarra', 40, 'Pizarra\nClick: del canal · Click derecho: personal'],
    ['notes', 'Notas', 50, 'Notas\nClick: del canal · Click derecho: personales'],
    ['document-viewer', 'Documentos', 60, 'Documentos'],
  ])('"%s": "%s" at %i', (id, label, order, tooltip) => {
    expect([dock(id).label, dock(id).order, dock(id).build().tooltip, dock(id).build().enabled]).toEqual([label, order, tooltip, true]);
    useChannelStore.setState({ selectedChannelId: null });
    expect(dock(id).build()).toMatchObject({ enabled: false, active: 'inactive' });
  });

  it.each([
    ['whiteboard', ['whiteboard-channel:c1', 'whiteboard-channel', 'Pizarra del canal', 'c1', 720, 520], ['whiteboard', 'whiteboard', 'Pizarra personal', null, 720, 520]],
    ['notes', ['notes-channel:c1', 'notes-channel', 'Notas del canal', 'c1', 420, 400], ['notes', 'notes', 'Notas personales', null, 420, 400]],
  ])('"%s": click toggles the channel\'s, right click the personal one; "group" over "personal"', (id, shared, personal) => {
    expect(dock(id).build().active).toBe('inactive');
    dock(id).build().onAltClick!({ x: 0, y: 0 });
    expect([open(), dock(id).build().active]).toEqual([[personal], 'personal']);
    dock(id).build().onClick();
    expect([open(), dock(id).build().active]).toEqual([[personal, shared], 'group']);
    // Another channel's board does not count for this one.
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(dock(id).build().active).toBe('personal');
    useChannelStore.setState({ selectedChannelId: 'c1' });
    dock(id).build().onClick();
    dock(id).build().onAltClick!({ x: 0, y: 0 });
    expect([open(), dock(id).build().active]).toEqual([[], 'inactive']);
  });

  it('"Documentos" toggles the selected channel\'s viewer', () => {
    dock('document-viewer').build().onClick();
    expect([open(), dock('document-viewer').build().active]).toEqual([[['document-viewer:c1', 'document-viewer', 'Documentos', 'c1', 680, 560]], 'group']);
    useChannelStore.setState({ selectedChannelId: 'c2' });
    expect(dock('document-viewer').build().active).toBe('inactive');
    useChannelStore.setState({ selectedChannelId: 'c1' });
    dock('document-viewer').build().onClick();
    expect(open()).toEqual([]);
  });
});

describe('the realtime entries and the session', () => {
  it('the document notices reach the store once registered', () => {
    const sock = fakeSocket();
    attachRealtimeListeners(sock.socket);
    sock.fire('document:state', { documents: [doc('a')], documentId: 'a', page: 1 });
    expect(useDocumentStore.getState().currentDocumentId).toBe('a');
    useDocumentStore.getState().reset();
  });

  it('another user signing in starts with no documents, following again', () => {
    useAuthStore.setState({ user: { id: 'me', username: 'Yo', avatarUrl: null } });
    const Session = panelsIn(useRegistries.getState().panels, 'session').find((p) => p.id === 'boards-session')!.component;
    mount(<Session />);
    useDocumentStore.getState().setDocuments([doc('a')]);
    useDocumentStore.getState().setFollowing(false);
    act(() => useAuthStore.setState({ user: { id: 'other', username: 'Otro', avatarUrl: null } }));
    expect([useDocumentStore.getState().documents, useDocumentStore.getState().following]).toEqual([[], true]);
  });
});
