import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VoicePanel } from './VoicePanel';
import { initialVoiceState, useVoiceStore } from './voiceStore';
import { useCaptureStatus } from './capture/capture';
import { useChannelStore } from '../community/channels/channelStore';
import { setSocket } from '../core/realtime/socket';
import { useConnectionStore } from '../core/realtime/connection';
import { useAuthStore } from '../core/stores/authStore';
import { useOwnStatusStore } from '../core/people/ownStatus';
import { useStatusMenuRequest } from '../core/people/statusMenuRequest';
import { mount, type Mounted } from '../core/testing/mount';

let view: Mounted;
const q = (sel: string) => view.q(sel);
const render = () => view.render(<VoicePanel />);

beforeEach(() => {
  useVoiceStore.setState({ ...initialVoiceState });
  useCaptureStatus.setState({ micError: null, ungated: false });
  useChannelStore.setState({ rooms: [{ id: 'r1', name: 'Carrack' }] as never });
  view = mount();
});
afterEach(() => {
  view.unmount();
  setSocket(null);
});

describe('VoicePanel', () => {
  it('offers the overlay button only in the desktop program, and it toggles the overlay window', async () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    expect(q('[data-voice-overlay]')).toBeNull();
    const overlay = { close: vi.fn(async () => null) };
    let open = false;
    window.__ZEFRA_HOST__ = {
      windows: { getByLabel: vi.fn(async () => (open ? overlay : null)), create: vi.fn(async () => void (open = true)) },
    } as never;
    try {
      view.render(<VoicePanel key="again" />);
      const button = q('[data-voice-overlay]')!;
      expect(button.title).toBe('Mostrar/ocultar overlay in-game');
      await act(async () => button.click());
      expect(open).toBe(true);
      await act(async () => button.click());
      expect(overlay.close).toHaveBeenCalledOnce();
    } finally {
      delete window.__ZEFRA_HOST__;
    }
  });

  it('is absent without a room', () => {
    render();
    expect(q('[data-voice-panel]')).toBeNull();
  });

  it.each([
    ['connected', 'audio OK'],
    ['connecting', 'conectando…'],
    ['failed', 'sin señal'],
    ['busy', 'Servidor de voz lleno, probá en un rato'],
    [null, '—'],
  ] as const)('status %s reads %s', (state, word) => {
    useVoiceStore.setState({ currentRoomId: 'r1', transportState: state });
    render();
    expect(q('[data-voice-status]')!.textContent).toBe(word);
  });

  it.each([
    { link: null, title: 'Ida y vuelta: — · Enlace: midiendo…', rtt: undefined },
    { link: { rttMs: 41.6, lossPct: 0, jitterMs: 3, quality: 'excelente' }, title: 'Ida y vuelta: 42 ms · Enlace: excelente', rtt: '42' },
    { link: { rttMs: 230, lossPct: null, jitterMs: null, quality: 'regular' }, title: 'Ida y vuelta: 230 ms · Enlace: regular', rtt: '230' },
    { link: { rttMs: null, lossPct: 12, jitterMs: null, quality: null }, title: 'Ida y vuelta: — · Enlace: midiendo…', rtt: undefined },
  ] as const)('the status row tells the round trip and the link: $title', ({ link, title, rtt }) => {
    useVoiceStore.setState({ currentRoomId: 'r1', transportState: 'connected' });
    render();
    act(() => useVoiceStore.setState({ link }));
    const row = q('[data-voice-status]')!;
    expect(row.title).toBe(title);
    expect(row.dataset.voiceRtt).toBe(rtt);
    expect(row.textContent).toBe('audio OK');
  });

  it('shows the room name with its tooltip, or "Sala" for an unknown room', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    expect(q('[data-voice-room]')!.textContent).toBe('Carrack');
    expect(q('[data-voice-room]')!.title).toBe('Sala · Carrack');
    act(() => useVoiceStore.setState({ currentRoomId: 'zz' }));
    expect(q('[data-voice-room]')!.textContent).toBe('Sala');
  });

  it('the buttons flip the flags and their tooltips follow', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    expect(q('[data-voice-mode]')!.title).toBe('Cambiar a PTT');
    act(() => q('[data-voice-mode]')!.click());
    expect(useVoiceStore.getState().isMuted).toBe(false);
    expect(q('[data-voice-mode]')!.title).toBe('Cambiar a micrófono siempre activo');
    expect(q('[data-voice-mic]')!.title).toBe('Silenciar micrófono');
    act(() => q('[data-voice-mic]')!.click());
    expect(useVoiceStore.getState().hardMuted).toBe(true);
    expect(q('[data-voice-mic]')!.title).toBe('Reactivar micrófono');
    expect(q('[data-voice-deafen]')!.title).toBe('Ensordecerse (no escuchar nada)');
    act(() => q('[data-voice-mic]')!.click());
    expect(q('[data-voice-mic]')!.classList.contains('off')).toBe(false);
    act(() => q('[data-voice-deafen]')!.click());
    expect(useVoiceStore.getState().deafened).toBe(true);
    expect(q('[data-voice-deafen]')!.title).toBe('Desactivar ensordecimiento');
    // deafened alone draws the microphone red
    expect(q('[data-voice-mic]')!.classList.contains('off')).toBe(true);
  });

  it.each([
    ['online', 'Estado: Disponible — click para cambiar'],
    ['afk', 'Estado: Ausente — click para cambiar'],
    ['dnd', 'Estado: No molestar — click para cambiar'],
    ['invisible', 'Estado: Invisible — click para cambiar'],
  ] as const)('the own picture carries the status %s with its tooltip', (status, title) => {
    useOwnStatusStore.setState({ status: 'online' });
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    act(() => useOwnStatusStore.setState({ status }));
    const control = q('[data-voice-status-control]')!;
    expect([control.title, control.dataset.voiceStatusControl, q('[data-own-voice-status]')!.dataset.ownVoiceStatus]).toEqual([title, status, status]);
  });

  it('a click on the own picture asks for the status menu at the picture; a click while it is open only closes it', () => {
    useStatusMenuRequest.getState().close();
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    const control = q('[data-voice-status-control]')!;
    control.getBoundingClientRect = () => ({ left: 102, top: 700, right: 132, bottom: 730, width: 30, height: 30, x: 102, y: 700, toJSON: () => null });
    const press = () =>
      act(() => {
        control.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
        // The open menu closes itself on any press outside it, as the status menu does.
        if (useStatusMenuRequest.getState().anchor) useStatusMenuRequest.getState().close();
        control.click();
      });
    press();
    expect(useStatusMenuRequest.getState().anchor).toEqual({ x: 102, y: 700 });
    press();
    expect(useStatusMenuRequest.getState().anchor).toBeNull();
    press();
    expect(useStatusMenuRequest.getState().anchor).toEqual({ x: 102, y: 700 });
    useStatusMenuRequest.getState().close();
  });

  it('leave sends room:leave and drops the room at once', () => {
    const emit = vi.fn();
    setSocket({ emit } as never);
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    act(() => q('[data-voice-leave]')!.click());
    expect(emit).toHaveBeenCalledWith('room:leave', { roomId: 'r1' }, expect.any(Function));
    expect(useVoiceStore.getState().currentRoomId).toBeNull();
  });

  it('a failed microphone is explained without leaving the room', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    useCaptureStatus.setState({ micError: 'No se pudo acceder al micrófono' });
    render();
    expect(q('[data-mic-error]')!.textContent).toContain('No se pudo acceder al micrófono');
    expect(q('[data-voice-panel]')).not.toBeNull();
  });

  it('shows the own name whole, with it in the tooltip, and leaves the cut to the width', () => {
    useAuthStore.setState({ user: { id: 'me', username: 'comandante_flota_ala', avatarUrl: null } as never });
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    const name = q('[data-voice-panel] [title="comandante_flota_ala"]')!;
    expect(name.textContent).toBe('comandante_flota_ala');
    expect(name.style.textOverflow).toBe('ellipsis');
  });

  it('the avatar ring follows localSpeaking', () => {
    useVoiceStore.setState({ currentRoomId: 'r1' });
    render();
    expect(q('[data-local-speaking]')!.dataset.localSpeaking).toBe('false');
    act(() => useVoiceStore.setState({ localSpeaking: true }));
    expect(q('[data-local-speaking]')!.dataset.localSpeaking).toBe('true');
  });

  it('lights no ring while the service cannot be reached', () => {
    useVoiceStore.setState({ currentRoomId: 'r1', localSpeaking: true });
    useConnectionStore.setState({ state: 'down' });
    render();
    expect(q('[data-local-speaking]')!.dataset.localSpeaking).toBe('false');
    act(() => useConnectionStore.setState({ state: 'up' }));
    expect(q('[data-local-speaking]')!.dataset.localSpeaking).toBe('true');
  });
});
