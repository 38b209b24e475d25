import { describe, expect, it } from 'vitest';
import { groupSections, type SettingsSection } from './sections';

const section = (key: string, group: string, order: number): SettingsSection => ({
  key, group, order, label: key, title: key, description: '', render: () => null,
});

describe('settings sections', () => {
  it('orders sections and places each group at its first section', () => {
    const grouped = groupSections({
      audio: section('audio', 'Dispositivos', 40),
      chat: section('chat', 'Apariencia', 10),
      keys: section('keys', 'Dispositivos', 45),
      look: section('look', 'Apariencia', 30),
      canvas: section('canvas', 'Apariencia', 20),
    });
    expect(grouped.map((g) => [g.group, g.sections.map((s) => s.key)])).toEqual([
      ['Apariencia', ['chat', 'canvas', 'look']],
      ['Dispositivos', ['audio', 'keys']],
    ]);
  });
});
