import { describe, expect, it, vi } from 'vitest';
import { type ImageCodec, fitWithin, prepareForUpload } from './prepare';

const codec = (
  width: number,
  height: number,
  fail?: 'decode' | 'encode',
): ImageCodec & { toJpeg: ReturnType<typeof vi.fn> } => {
  const toJpeg = vi.fn(async () => {
    if (fail === 'encode') throw new Error('no encoder');
    return 'data:image/jpeg;base64,SCALED';
  });
  return {
    toJpeg,
    decode: async () => {
      if (fail === 'decode') throw new Error('not an image');
      return { width, height, toJpeg, close: () => {} };
    },
  };
};

describe('upload preparation', () => {
  it.each([
    [4000, 3000, { width: 2000, height: 1500 }],
    [1333, 4001, { width: 666, height: 2000 }],
    [2000, 1000, null],
  ])('fits %d × %d into 2000 px', (w, h, fitted) => {
    expect(fitWithin(w, h)).toEqual(fitted);
  });

  it('sends URL pages as they are', async () => {
    expect(await prepareForUpload({ url: 'https://x/page_01.jpg' })).toEqual({ url: 'https://x/page_01.jpg' });
  });

  it('scales a large photo to a JPEG at quality 0.85', async () => {
    const c = codec(4000, 3000);
    const file = new Blob(['png'], { type: 'image/png' });
    expect(await prepareForUpload({ file }, c)).toEqual({
      data: 'data:image/jpeg;base64,SCALED',
      contentType: 'image/jpeg',
    });
    expect(c.toJpeg).toHaveBeenCalledWith(2000, 1500, 0.85);
  });

  it.each([
    ['a page that fits', codec(800, 600), 'image/png', 'image/png'],
    ['a file that cannot be decoded', codec(0, 0, 'decode'), 'image/heic', 'image/heic'],
    ['a failing encoder', codec(5000, 5000, 'encode'), 'image/webp', 'image/webp'],
    ['a file without a type', codec(0, 0, 'decode'), '', 'image/jpeg'],
  ])('sends the bytes of %s with its own type', async (_name, c, type, expected) => {
    const file = new Blob(['abc'], { type });
    const prepared = await prepareForUpload({ file }, c);
    expect(prepared).toEqual({ data: `data:${expected};base64,YWJj`, contentType: expected });
  });
});
