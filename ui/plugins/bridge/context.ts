// What a plugin learns of where it runs: the channel, the user and the look of the interface.
import type { PluginContext } from './protocol';

export const THEME_PROPERTIES = [
  '--zefra-accent',
  '--zefra-group',
  '--zefra-text',
  '--zefra-module-bg',
  '--zefra-card-bg',
  '--zefra-glass-bg',
  '--zefra-glass-border',
  '--zefra-popover-bg',
] as const;

/** The theme's current values; properties without one are left out. */
export function readTheme(root: Element = document.documentElement): Record<string, string> {
  const style = getComputedStyle(root);
  const theme: Record<string, string> = {};
  for (const name of THEME_PROPERTIES) {
    const value = style.getPropertyValue(name).trim();
    if (value) theme[name] = value;
  }
  return theme;
}

export interface ContextSource {
  channelId: string;
  user: { id?: string; username?: string } | null;
  /** The user's role in the channel, when known. */
  role: string | null | undefined;
  theme: Record<string, string>;
}

export function buildContext(s: ContextSource): PluginContext {
  return {
    serverId: s.channelId,
    member: { id: s.user?.id ?? '', username: s.user?.username ?? '', role: s.role || 'member' },
    theme: s.theme,
    locale: 'es',
  };
}
