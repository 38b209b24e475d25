import type { CSSProperties } from 'react';
import { pictureSource } from './pictureSource';

const NAME_COLOURS = ['#f43f5e', '#f59e0b', '#10b981', '#06b6d4', '#8b5cf6', '#d946ef', '#0ea5e9', '#84cc16', '#f97316', '#14b8a6'];

export function nameColour(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return NAME_COLOURS[Math.abs(h) % 10];
}

export function Avatar({ name, url, size, style }: { name: string; url?: string | null; size: number; style?: CSSProperties }) {
  const base: CSSProperties = { width: size, height: size, borderRadius: '50%', flex: 'none', ...style };
  // Only safe picture URLs are shown (see `pictureSource`); anything else falls back to the initial.
  const src = pictureSource(url);
  if (src) return <img src={src} alt="" style={{ ...base, objectFit: 'cover' }} />;
  return (
    <span
      aria-hidden
      style={{ ...base, background: nameColour(name), color: '#fff', display: 'inline-flex', alignItems: 'center', justifyContent: 'center', fontWeight: 700, fontSize: size * 0.45 }}
    >
      {(name[0] ?? '?').toUpperCase()}
    </span>
  );
}
