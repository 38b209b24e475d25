import { describe, expect, it } from 'vitest';
import { usePictureCache } from './pictureCache';

describe('picture cache', () => {
  it('never overwrites a cached picture with an empty one', () => {
    const cache = usePictureCache.getState();
    cache.addPictures([{ username: 'ana', avatarUrl: 'https://x/1.png' }]);
    cache.addPictures([{ username: 'ana', avatarUrl: null }, { username: 'ana', avatarUrl: '' }, { username: 'bo', avatarUrl: null }]);
    expect(usePictureCache.getState().pictures).toMatchObject({ ana: 'https://x/1.png' });
    expect(usePictureCache.getState().pictures).not.toHaveProperty('bo');
    cache.addPictures([{ username: 'ana', avatarUrl: 'https://x/2.png' }]);
    expect(usePictureCache.getState().pictures.ana).toBe('https://x/2.png');
  });
});
