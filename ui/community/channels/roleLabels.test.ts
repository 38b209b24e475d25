import { describe, expect, it } from 'vitest';
import { roleLabel } from './roleLabels';

describe('role labels', () => {
  it.each([
    ['owner', 'Propietario'],
    ['admin', 'Administrador'],
    ['member', 'Miembro'],
    ['moderator', 'moderator'],
    ['toString', 'toString'],
  ])('%s', (role, expected) => expect(roleLabel(role)).toBe(expected));
});
