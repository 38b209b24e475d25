import { describe, expect, it } from 'vitest';
import { railFormPosition } from './ChannelRail';

describe('rail form position', () => {
  it.each([
    ['level with its button', 200, 800, { left: 80, top: 200 }],
    ['lifted to stay inside a short window', 500, 600, { left: 80, top: 422 }],
    ['never above the window', -20, 800, { left: 80, top: 8 }],
  ])('%s', (_label, top, height, expected) => expect(railFormPosition({ top }, height)).toEqual(expected));
});
