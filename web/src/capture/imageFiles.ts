/**
 * Image files the server does not take as they are, turned into JPEG pages:
 * TIFF, the usual scan-to-folder format of copiers and often several pages
 * long, is decoded here page by page (the browser view has no TIFF decoder);
 * BMP and the other image formats go through the browser's own decoder. The
 * TIFF decoder is loaded only when a TIFF turns up, and the pixel work sits
 * behind a small codec interface so the rules run without a canvas.
 */
import { convertedName, pdfJpegQuality, pdfShowsProgress, tiffPageName } from './files';
import { pdfReading } from './scanText';

/** One decoded page, 8-bit RGBA, row by row. */
export interface RgbaPage {
  width: number;
  height: number;
  rgba: Uint8Array;
}

export interface ImageCodec {
  /** The pages of a TIFF file; a rejection when it is not one. Page `n` counts from 1. */
  openTiff(data: ArrayBuffer): Promise<{ pages: number; page(n: number): RgbaPage }>;
  /** The page as a JPEG on white. */
  jpeg(page: RgbaPage): Promise<Blob>;
  /** A file the browser itself decodes (BMP, GIF, …), as a JPEG on white; a rejection when it cannot. */
  reencode(file: File): Promise<Blob>;
}

/** Where conversion reports: one progress notice per long TIFF, kept by id, and failures. */
export interface ConvertNotices {
  progress(id: string, message: string): void;
  done(id: string): void;
  failed(message: string): void;
}

export const imageUnreadable = (name: string) => `Couldn't read ${name}.`;

/** TIFF's NewSubfileType tag, whose lowest bit marks a reduced-size copy (a thumbnail), not a page. */
const newSubfileTypeTag = 't254';

/**
 * Whether every strip (or tile) of the page lies inside the file. The decoder
 * reads past the end of a file cut short as if it held blank paper; such a
 * page must fail rather than reach a teacher half white.
 */
function dataInside(ifd: Record<string, unknown>, size: number): boolean {
  const offsets = ifd['t273'] ?? ifd['t324'];
  const counts = ifd['t279'] ?? ifd['t325'];
  if (!Array.isArray(offsets) || !Array.isArray(counts) || offsets.length === 0 || offsets.length !== counts.length)
    return false;
  return offsets.every(
    (offset, i) => typeof offset === 'number' && typeof counts[i] === 'number' && offset + counts[i] <= size,
  );
}

type Utif = typeof import('utif2');

let utif: Promise<Utif> | null = null;
const loadUtif = () => (utif ??= import('utif2').then((m) => ((m as { default?: Utif }).default ?? m) as Utif));

function canvasJpeg(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error('no jpeg encoder'))),
      'image/jpeg',
      pdfJpegQuality,
    ),
  );
}

/** JPEG has no transparency: see-through pixels become white paper, not black. */
export function onWhite(rgba: Uint8Array): Uint8ClampedArray<ArrayBuffer> {
  const out = new Uint8ClampedArray(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const a = rgba[i + 3]!;
    for (let c = 0; c < 3; c++) out[i + c] = (rgba[i + c]! * a + 255 * (255 - a)) / 255;
    out[i + 3] = 255;
  }
  return out;
}

export const browserImageCodec: ImageCodec = {
  async openTiff(data) {
    const UTIF = await loadUtif();
    const pages = UTIF.decode(data).filter((ifd) => {
      const kind = ifd[newSubfileTypeTag];
      return !(Array.isArray(kind) && typeof kind[0] === 'number' && (kind[0] & 1) === 1);
    });
    if (pages.length === 0) throw new Error('no pages');
    return {
      pages: pages.length,
      page(n) {
        const ifd = pages[n - 1]!;
        if (!dataInside(ifd, data.byteLength)) throw new Error('page data missing');
        UTIF.decodeImage(data, ifd);
        if (!(ifd.width > 0 && ifd.height > 0)) throw new Error('no image');
        return { width: ifd.width, height: ifd.height, rgba: UTIF.toRGBA8(ifd) };
      },
    };
  },
  async jpeg(page) {
    const canvas = document.createElement('canvas');
    canvas.width = page.width;
    canvas.height = page.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error("Canvas isn't available");
    context.putImageData(new ImageData(onWhite(page.rgba), page.width, page.height), 0, 0);
    try {
      return await canvasJpeg(canvas);
    } finally {
      canvas.width = 0;
      canvas.height = 0;
    }
  },
  async reencode(file) {
    const bitmap = await createImageBitmap(file);
    try {
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d');
      if (!context) throw new Error("Canvas isn't available");
      context.fillStyle = '#fff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.drawImage(bitmap, 0, 0);
      return await canvasJpeg(canvas);
    } finally {
      bitmap.close();
    }
  },
};

let readings = 0;

/**
 * The pages of a TIFF as JPEG files named like a PDF's pages, or null when it
 * cannot be read (its failure notice is shown). A page that cannot be decoded
 * ends the whole file, as for a PDF: a paper silently missing a page would be
 * marked as if it were complete.
 */
export async function expandTiff(
  file: File,
  notices: ConvertNotices,
  codec: ImageCodec = browserImageCodec,
): Promise<File[] | null> {
  const noticeId = `gradewise-tiff-${++readings}`;
  let shown = false;
  try {
    const tiff = await codec.openTiff(await file.arrayBuffer());
    const pages: File[] = [];
    for (let n = 1; n <= tiff.pages; n++) {
      if (pdfShowsProgress(tiff.pages)) {
        notices.progress(noticeId, pdfReading(file.name, n, tiff.pages));
        shown = true;
      }
      // One page's pixels at a time: a 300 DPI colour page is about 35 MB of RGBA.
      const jpeg = await codec.jpeg(tiff.page(n));
      pages.push(new File([jpeg], tiffPageName(file.name, n), { type: 'image/jpeg' }));
    }
    return pages;
  } catch {
    notices.failed(imageUnreadable(file.name));
    return null;
  } finally {
    if (shown) notices.done(noticeId);
  }
}

/** A BMP (or another format the server refuses) as one JPEG page, or null when it cannot be decoded. */
export async function reencodeImage(
  file: File,
  notices: ConvertNotices,
  codec: ImageCodec = browserImageCodec,
): Promise<File | null> {
  try {
    return new File([await codec.reencode(file)], convertedName(file.name), { type: 'image/jpeg' });
  } catch {
    notices.failed(imageUnreadable(file.name));
    return null;
  }
}
