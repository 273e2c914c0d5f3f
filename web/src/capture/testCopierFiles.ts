/**
 * Small copier image files written by hand for the unit and browser tests:
 * baseline TIFFs of 8-bit grey pages (several to a file, as copiers save a
 * stack) and 24-bit BMPs.
 */

export interface GreyPage {
  width: number;
  height: number;
  grey: number;
  /** A reduced-size copy of another page (NewSubfileType 1), not a page of its own. */
  thumbnail?: boolean;
}

/** A little-endian TIFF, uncompressed, each page filled with its own grey value. */
export function makeTiff(pages: GreyPage[]): Uint8Array<ArrayBuffer> {
  const entries = 10;
  const ifdSize = 2 + entries * 12 + 4;
  const pixelsAt: number[] = [];
  let at = 8 + pages.length * ifdSize;
  for (const p of pages) {
    pixelsAt.push(at);
    at += p.width * p.height;
  }
  const bytes = new Uint8Array(at);
  const view = new DataView(bytes.buffer);
  bytes.set([0x49, 0x49]);
  view.setUint16(2, 42, true);
  view.setUint32(4, 8, true);
  pages.forEach((p, i) => {
    let o = 8 + i * ifdSize;
    view.setUint16(o, entries, true);
    o += 2;
    const entry = (tag: number, value: number) => {
      view.setUint16(o, tag, true);
      view.setUint16(o + 2, 4, true); // LONG
      view.setUint32(o + 4, 1, true);
      view.setUint32(o + 8, value, true);
      o += 12;
    };
    entry(254, p.thumbnail ? 1 : 0);
    entry(256, p.width);
    entry(257, p.height);
    entry(258, 8);
    entry(259, 1); // no compression
    entry(262, 1); // black is zero
    entry(273, pixelsAt[i]!);
    entry(277, 1);
    entry(278, p.height);
    entry(279, p.width * p.height);
    view.setUint32(o, i + 1 < pages.length ? 8 + (i + 1) * ifdSize : 0, true);
    bytes.fill(p.grey, pixelsAt[i]!, pixelsAt[i]! + p.width * p.height);
  });
  return bytes;
}

/** A bottom-up 24-bit BMP filled with one colour. */
export function makeBmp(
  width: number,
  height: number,
  rgb: readonly [number, number, number],
): Uint8Array<ArrayBuffer> {
  const row = Math.ceil((width * 3) / 4) * 4;
  const size = 54 + row * height;
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, size, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  view.setUint32(34, row * height, true);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) bytes.set([rgb[2], rgb[1], rgb[0]], 54 + y * row + x * 3);
  }
  return bytes;
}
