import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { popoverPosition, positionToVolume, volumeToPosition, VolumePopover } from './VolumePopover';
import { useUserNoteStore } from '../core/people/userNoteStore';
import { useUserVolumeStore } from '../core/people/userVolumeStore';
import { mount } from '../core/testing/mount';

describe('volume slider scale', () => {
  it('maps volumes and positions on a square-root scale', () => {
    const cases: Array<[number, number]> = [[1, 100], [4, 200], [0.25, 50], [0, 0]];
    for (const [volume, position] of cases) {
      expect(volumeToPosition(volume)).toBe(position);
      expect(positionToVolume(position)).toBe(volume);
    }
  });

  it('keeps the card inside the window', () => {
    expect(popoverPosition(10, 20, 'tree', 1280, 800)).toEqual({ left: 10, top: 20 });
    expect(popoverPosition(1270, 790, 'tree', 1280, 800)).toEqual({ left: 1030, top: 585 });
    expect(popoverPosition(1270, 790, 'grid', 1280, 800)).toEqual({ left: 1030, top: 690 });
  });
});

describe('VolumePopover', () => {
  beforeEach(() => {
    localStorage.clear();
    useUserVolumeStore.setState({ volumes: {} });
    useUserNoteStore.setState({ notes: {} });
  });

  it('stores the volume and the note, disconnects for moderators and closes on an outside press', () => {
    const onClose = vi.fn();
    const onDisconnect = vi.fn();
    const { host, render, unmount } = mount(<VolumePopover userId="u7" x={5} y={5} place="tree" onClose={onClose} onDisconnect={onDisconnect} />);
    const slider = host.querySelector('input[type=range]') as HTMLInputElement;
    expect(slider.value).toBe('100');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    act(() => {
      setValue.call(slider, '200');
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(useUserVolumeStore.getState().getVolume('u7')).toBe(4);
    expect(host.textContent).toContain('200%');

    const area = host.querySelector('textarea') as HTMLTextAreaElement;
    const setText = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    act(() => {
      setText.call(area, ' ojo');
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(useUserNoteStore.getState().getNote('u7')).toBe(' ojo');

    act(() => (host.querySelector('button') as HTMLButtonElement).click());
    expect(onDisconnect).toHaveBeenCalledOnce();

    render(<VolumePopover userId="u7" x={5} y={5} place="grid" onClose={onClose} />);
    expect(host.querySelector('textarea')).toBeNull();
    expect(host.querySelector('button')).toBeNull();
    onClose.mockClear();
    act(() => host.querySelector('input')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(onClose).not.toHaveBeenCalled();
    act(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(onClose).toHaveBeenCalledOnce();
    unmount();
  });
});

describe('chip tooltip', () => {
  it('names the user, the status, the note and what the chip allows', async () => {
    const { chipTooltip } = await import('./RoomList');
    const cases: Array<[Parameters<typeof chipTooltip>, string]> = [
      [['Ana', 'online', undefined, true, false], 'Ana'],
      [['Ana', 'afk', undefined, true, false], 'Ana · Ausente'],
      [['Bo', 'online', 'piloto', false, false], 'Bo\n📝 piloto — clic derecho para volumen'],
      [['Bo', 'dnd', undefined, false, true], 'Bo · No molestar — clic derecho para volumen\nArrastra a otra sala para mover'],
    ];
    for (const [args, text] of cases) expect(chipTooltip(...args)).toBe(text);
  });
});
