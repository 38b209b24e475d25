import { act } from 'react';
import { expect, it } from 'vitest';
import { mount } from '../../core/testing/mount';
import { ShipPicture } from './ShipPicture';

it.each([
  ['kraken', 'side', '/ships/kraken-side.png'],
  ['apollo-medivac', 'side', '/ships/apollo-medivac-top.png'],
  ['kraken', undefined, '/ships/kraken-top.png'],
])('%s in view %s shows %s', (id, view, src) => {
  const m = mount(<ShipPicture modelId={id} view={view} />);
  expect(m.q('img')!.getAttribute('src')).toBe(src);
});

it('an id outside the catalogue requests nothing, and a picture that fails to load gives way to "Sin imagen"', async () => {
  const m = mount(<ShipPicture modelId="__proto__" view="top" />);
  expect([m.q('img'), m.host.textContent]).toEqual([null, 'Sin imagen']);
  m.render(<ShipPicture modelId="corsair" view="top" />);
  await act(async () => void m.q('img')!.dispatchEvent(new Event('error')));
  expect([m.q('img'), m.host.textContent]).toEqual([null, 'Sin imagen']);
  // Another model's picture is tried again.
  m.render(<ShipPicture modelId="paladin" view="top" />);
  expect(m.q('img')!.getAttribute('src')).toBe('/ships/paladin-top.png');
});
