// The colours an event may have; anything else is drawn as the first.
export interface EventColour {
  key: string;
  label: string;
  value: string;
}

export const EVENT_COLOURS: readonly EventColour[] = [
  { key: 'amber', label: 'Ámbar', value: '#f59e0b' },
  { key: 'emerald', label: 'Verde', value: '#10b981' },
  { key: 'sky', label: 'Celeste', value: '#0ea5e9' },
  { key: 'rose', label: 'Rosa', value: '#f43f5e' },
  { key: 'violet', label: 'Violeta', value: '#8b5cf6' },
  { key: 'zinc', label: 'Gris', value: '#71717a' },
];

export const DEFAULT_COLOUR = 'amber';

export const colourOf = (key: string): EventColour => EVENT_COLOURS.find((c) => c.key === key) ?? EVENT_COLOURS[0];
