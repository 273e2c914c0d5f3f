/**
 * Files chosen from disk or taken from the scan folder: which become pages as
 * they are, which are converted or expanded first, and how the pages made from
 * them are named and sized. The PDF and TIFF readers are loaded on demand by
 * the caller.
 */

export const fileChooserAccept = 'image/*,application/pdf,.pdf';

/** PDF pages are rendered this many pixels wide, on white. */
export const pdfPageWidth = 1650;
export const pdfJpegQuality = 0.88;
/** PDFs of more pages than this keep a "Reading …" notice up while they are expanded. */
export const pdfQuietPages = 2;

/**
 * `image`: taken as it is (the server takes these formats); `tiff`: decoded
 * here page by page; `convert`: another image format (BMP from a copier, GIF,
 * …) decoded by the browser and sent as a JPEG; `pdf`: expanded into pages.
 */
export type PickedKind = 'image' | 'tiff' | 'convert' | 'pdf' | 'ignored';

const takenAsTheyAre = new Set(['image/jpeg', 'image/png', 'image/webp']);

export function pickedKind(file: { type: string; name: string }): PickedKind {
  if (file.type === 'image/tiff' || /\.tiff?$/i.test(file.name)) return 'tiff';
  if (takenAsTheyAre.has(file.type)) return 'image';
  if (file.type.startsWith('image/') || /\.bmp$/i.test(file.name)) return 'convert';
  if (file.type === 'application/pdf' || /\.pdf$/i.test(file.name)) return 'pdf';
  return 'ignored';
}

/** `Copier 12.TIF`, page 2 → `Copier 12-p2.jpg`. */
export const tiffPageName = (tiffName: string, page: number) => `${tiffName.replace(/\.tiff?$/i, '')}-p${page}.jpg`;

/** `scan 3.bmp` → `scan 3.jpg`: a page re-encoded as a JPEG. */
export const convertedName = (name: string) => `${name.replace(/\.[^./\\]*$/, '')}.jpg`;

/** `Unit 3 test.PDF`, page 2 → `Unit 3 test-p2.jpg`. */
export function pdfPageName(pdfName: string, page: number): string {
  return `${pdfName.replace(/\.pdf$/i, '')}-p${page}.jpg`;
}

/** The render scale that makes a page `pdfPageWidth` pixels wide. */
export const pdfRenderScale = (pageWidthAtScale1: number) => pdfPageWidth / pageWidthAtScale1;

export const pdfShowsProgress = (pages: number) => pages > pdfQuietPages;
