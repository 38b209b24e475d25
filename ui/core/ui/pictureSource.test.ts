import { describe, expect, it } from 'vitest';
import { absolutePictureUrl, pictureSource } from './pictureSource';

const DEV = 'http://127.0.0.1:8787';
const PROD = 'https://zefra.example';
const AVATAR = '/api/users/u1/avatar?v=0123456789abcdef';
const data = (n: number) => 'data:image/jpeg;base64,' + 'A'.repeat(n - 'data:image/jpeg;base64,'.length);

describe('pictureSource', () => {
  // [picture URL of a record, service base, what the image element loads (null: the initial letter)]
  const cases: [string | null | undefined, string, string | null][] = [
    [null, DEV, null],
    [undefined, DEV, null],
    ['', DEV, null],
    // The service's own paths resolve on its origin, development or not.
    [AVATAR, DEV, `${DEV}${AVATAR}`],
    [AVATAR, PROD, `${PROD}${AVATAR}`],
    [AVATAR, `${DEV}/`, `${DEV}${AVATAR}`],
    ['/api/channels/c1/image?v=ab', PROD, `${PROD}/api/channels/c1/image?v=ab`],
    // Absolute URLs on the service's origin, plain http included there only.
    [`${DEV}${AVATAR}`, DEV, `${DEV}${AVATAR}`],
    [`http://127.0.0.1:9999${AVATAR}`, DEV, null],
    [`http://localhost:8787${AVATAR}`, DEV, null],
    ['http://cdn.example/a.png', DEV, null],
    [`http://zefra.example${AVATAR}`, PROD, null],
    [`http://127.0.0.1:8787@evil.example${AVATAR}`, DEV, null],
    // Paths that would leave the service's origin.
    ['//evil.example/a.png', DEV, null],
    ['/\\evil.example/a.png', DEV, null],
    ['/' + 'a'.repeat(4096), DEV, null],
    // What the rule always allowed keeps working.
    ['https://cdn.example/a.png', DEV, 'https://cdn.example/a.png'],
    ['https://cdn.example/' + 'a'.repeat(4096 - 20), DEV, 'https://cdn.example/' + 'a'.repeat(4096 - 20)],
    ['https://cdn.example/' + 'a'.repeat(4096), DEV, null],
    [data(200_000), DEV, data(200_000)],
    [data(200_001), DEV, null],
    ['data:text/html;base64,PHNjcmlwdD4=', DEV, null],
    ['blob:zefra://app/5f0c', DEV, 'blob:zefra://app/5f0c'],
    // Neither a picture URL nor a path.
    ['javascript:alert(1)', DEV, null],
    ['ftp://cdn.example/a.png', DEV, null],
    ['api/users/u1/avatar', DEV, null],
    [AVATAR, 'not a url', null],
  ];
  it.each(cases)('%s against %s', (url, base, expected) => {
    expect(pictureSource(url, base)).toBe(expected);
  });
});

describe('absolutePictureUrl', () => {
  const cases: [string | null | undefined, string | null][] = [
    [AVATAR, `${PROD}${AVATAR}`],
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    [data(100), data(100)],
    ['//evil.example/a.png', null],
    [null, null],
    ['', null],
  ];
  it.each(cases)('%s', (url, expected) => {
    expect(absolutePictureUrl(url, PROD)).toBe(expected);
  });
});
