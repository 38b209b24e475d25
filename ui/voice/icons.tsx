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
export const LeaveIcon = ({ size = 20 }: IconProps) => (
  <Icon name="leave" size={size}>
    <path
      d="M12 8.5c-3.9 0-7.4 1.4-9.7 3.6-.4.4-.4 1 0 1.4l2.3 2.3c.3.3.9.4 1.3.1l2.4-1.5c.3-.2.5-.5.5-.9v-2.2c1-.3 2.1-.5 3.2-.5s2.2.2 3.2.5v2.2c0 .4.2.7.5.9l2.4 1.5c.4.3 1 .2 1.3-.1l2.3-2.3c.4-.4.4-1 0-1.4C19.4 9.9 15.9 8.5 12 8.5z"
      fill="currentColor"
      stroke="none"
    />
  </Icon>
);

export const OverlayIcon = (p: IconProps) => (
  <Icon name="overlay" {...p}>
    <rect x="2.5" y="4" width="19" height="13" rx="2" />
    <rect x="5.5" y="7" width="6" height="4" rx="1" />
    <path d="M8 21h8M12 17v4" />
  </Icon>
);
