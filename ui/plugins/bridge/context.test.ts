import { afterEach, expect, it } from 'vitest';
import { buildContext, readTheme, THEME_PROPERTIES } from './context';

afterEach(() => document.documentElement.removeAttribute('style'));

it('reads the eight theme properties, leaving out those without a value', () => {
  expect(THEME_PROPERTIES).toHaveLength(8);
  document.documentElement.style.setProperty('--zefra-accent', ' #5865f2 ');
  document.documentElement.style.setProperty('--zefra-module-bg', 'rgba(24, 24, 27, 0.75)');
  document.documentElement.style.setProperty('--zefra-other', 'red');
  expect(readTheme()).toEqual({ '--zefra-accent': '#5865f2', '--zefra-module-bg': 'rgba(24, 24, 27, 0.75)' });
});

it('fills an unknown user and role', () => {
  expect(buildContext({ channelId: 'c1', user: null, role: undefined, theme: {} })).toEqual({
    serverId: 'c1', member: { id: '', username: '', role: 'member' }, theme: {}, locale: 'es',
  });
  expect(buildContext({ channelId: 'c1', user: { id: 'u1', username: 'ana' }, role: 'owner', theme: {} }).member).toEqual({ id: 'u1', username: 'ana', role: 'owner' });
});

it('defines every theme property in the style sheet', async () => {
  const { readFileSync } = await import('node:fs');
  const { resolve } = await import('node:path');
  const css = readFileSync(resolve(__dirname, '../../styles.css'), 'utf8');
  const defined = THEME_PROPERTIES.filter((p) => new RegExp(`:root[^}]*${p}\\s*:`).test(css));
  expect(defined).toEqual([...THEME_PROPERTIES]);
});
