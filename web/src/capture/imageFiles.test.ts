import { describe, expect, it } from 'vitest';
import { type ImageCodec, browserImageCodec, onWhite } from './imageFiles';
import { type ExpandNotices, type PdfReader, expandFiles } from './pdf';
import { type GreyPage, makeTiff } from './testCopierFiles';

const tiff = (pages: GreyPage[]) => makeTiff(pages).buffer;

/** The real TIFF decoder; a JPEG is described by its size and first pixel, since the test has no canvas. */
const codec: ImageCodec = {
  openTiff: browserImageCodec.openTiff,
  jpeg: async (page) =>
    new Blob([`${page.width}x${page.height} grey ${page.rgba[0]} alpha ${page.rgba[3]}`], { type: 'image/jpeg' }),
  reencode: async (file) => {
    const text = await file.text();
    if (text !== 'BM pixels') throw new Error('not a bitmap');
    return new Blob(['jpeg of a bitmap'], { type: 'image/jpeg' });
  },
};

const noPdf: PdfReader = { open: () => Promise.reject(new Error('no PDFs here')) };

function recorder() {
  const log: string[] = [];
  const notices: ExpandNotices = {
    progress: (_id, message) => log.push(message),
    done: () => log.push('done'),
    failed: (message) => log.push(`failed: ${message}`),
  };
  return { log, notices };
}

const file = (name: string, body: BlobPart, type: string) => new File([body], name, { type });

describe('copier files the server does not take as they are', () => {
  it('turns each page of a multi-page TIFF into a JPEG, in order, leaving out its thumbnail', async () => {
    const { log, notices } = recorder();
    const scan = tiff([
      { width: 6, height: 8, grey: 10 },
      { width: 3, height: 2, grey: 0, thumbnail: true },
      { width: 8, height: 6, grey: 200 },
    ]);
    const pages = await expandFiles([file('Copier 12.TIF', scan, 'image/tiff')], notices, noPdf, codec);
    expect(pages.map((p) => [p.name, p.type])).toEqual([
      ['Copier 12-p1.jpg', 'image/jpeg'],
      ['Copier 12-p2.jpg', 'image/jpeg'],
    ]);
    expect(await Promise.all(pages.map((p) => p.text()))).toEqual(['6x8 grey 10 alpha 255', '8x6 grey 200 alpha 255']);
    expect(log).toEqual([]);
  });

  it('keeps the reading notice up for a TIFF of more than two pages and takes it down after', async () => {
    const { log, notices } = recorder();
    const scan = tiff([1, 2, 3].map((grey) => ({ width: 2, height: 2, grey })));
    const pages = await expandFiles([file('stack.tiff', scan, '')], notices, noPdf, codec);
    expect(pages).toHaveLength(3);
    expect(log).toEqual([
      'Reading stack.tiff — page 1 of 3',
      'Reading stack.tiff — page 2 of 3',
      'Reading stack.tiff — page 3 of 3',
      'done',
    ]);
  });

  it('re-encodes a BMP as a JPEG page', async () => {
    const { notices } = recorder();
    const pages = await expandFiles([file('scan 3.bmp', 'BM pixels', 'image/bmp')], notices, noPdf, codec);
    expect(pages.map((p) => [p.name, p.type])).toEqual([['scan 3.jpg', 'image/jpeg']]);
    expect(await pages[0]!.text()).toBe('jpeg of a bitmap');
  });

  it.each([
    ['a TIFF that is not one', file('SCAN0001.tif', 'not a tiff at all', 'image/tiff')],
    ['a TIFF cut short', file('cut.tif', tiff([{ width: 40, height: 40, grey: 9 }]).slice(0, 300), 'image/tiff')],
    ['a BMP that will not decode', file('broken.bmp', 'BM garbage', '')],
  ])('%s is not kept as a page: it is named, and the other files go on', async (_name, bad) => {
    const { log, notices } = recorder();
    const good = file('good.jpg', 'jpeg', 'image/jpeg');
    const pages = await expandFiles([bad, good], notices, noPdf, codec);
    expect(pages.map((p) => p.name)).toEqual(['good.jpg']);
    expect(log).toEqual([`failed: Couldn't read ${bad.name}.`]);
  });

  it('puts see-through pixels on white paper, since JPEG has no transparency', () => {
    expect([...onWhite(new Uint8Array([0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 128]))]).toEqual([
      255, 255, 255, 255, 10, 20, 30, 255, 127, 127, 127, 255,
    ]);
  });
});
