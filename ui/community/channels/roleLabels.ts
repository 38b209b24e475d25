import type { ChannelRole } from '../../core/api/types';

const LABELS: Record<string, string> = { owner: 'Propietario', admin: 'Administrador', member: 'Miembro' };

/** A channel role as the screens name it; a role the service adds later shows as it came. */
export const roleLabel = (role: ChannelRole | string): string => (Object.hasOwn(LABELS, role) ? LABELS[role] : role);
