// The voice controls' icons: drawn in the text colour, so a button's red active state colours them.
import type { ReactNode } from 'react';

export interface IconProps {
  size?: number;
}

function Icon({ size = 18, name, children }: IconProps & { name: string; children: ReactNode }) {
  return (
    <svg
      data-icon={name}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      style={{ display: 'block', flex: 'none' }}
    >
      {children}
    </svg>
  );
}

const micBody = <rect x="9" y="2.5" width="6" height="12" rx="3" />;
const micStand = <path d="M5.5 11.5a6.5 6.5 0 0 0 13 0M12 18v3.5M8.5 21.5h7" />;
const slash = <path d="M3.5 3.5l17 17" />;
const headband = <path d="M3.5 17v-4.5a8.5 8.5 0 0 1 17 0V17" />;
const cups = (
  <>
    <rect x="2.5" y="14" width="5" height="7.5" rx="2" />
    <rect x="16.5" y="14" width="5" height="7.5" rx="2" />
  </>
);

export const MicIcon = (p: IconProps) => <Icon name="mic" {...p}>{micBody}{micStand}</Icon>;

export const MicOffIcon = (p: IconProps) => <Icon name="mic-off" {...p}>{micBody}{micStand}{slash}</Icon>;

export const HeadphonesIcon = (p: IconProps) => <Icon name="headphones" {...p}>{headband}{cups}</Icon>;

export const HeadphonesOffIcon = (p: IconProps) => <Icon name="headphones-off" {...p}>{headband}{cups}{slash}</Icon>;

/** A handset laid down: leaving the room. */
export const LeaveIcon = (p: IconProps) => (
  <Icon name="leave" {...p}>
    <path
      d="M2.6 14.2c5.2-5.1 13.6-5.1 18.8 0 .5.5.5 1.3 0 1.8l-1.9 1.9c-.5.5-1.2.5-1.7.1l-2.2-1.7c-.4-.3-.6-.7-.5-1.2l.2-1.6c-2.1-.8-4.5-.8-6.6 0l.2 1.6c.1.5-.1.9-.5 1.2l-2.2 1.7c-.5.4-1.2.4-1.7-.1L2.6 16c-.5-.5-.5-1.3 0-1.8z"
      fill="currentColor"
      stroke="none"
    />
  </Icon>
);
