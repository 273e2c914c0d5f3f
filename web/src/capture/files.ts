/**
 * Files chosen from disk or taken from the scan folder: which become pages as
 * they are, which are PDFs to expand, and how expanded PDF pages are named and
 * sized. The PDF reader itself is loaded on demand by the caller.
 */

export const fileChooserAccept = 'image/*,application/pdf,.pdf';

/** PDF pages are rendered this many pixels wide, on white. */
export const pdfPageWidth = 1650;
export const pdfJpegQuality = 0.88;
/** PDFs of more pages than this keep a "Reading …" notice up while they are expanded. */
export const pdfQuietPages = 2;

export type PickedKind = 'image' | 'pdf' | 'ignored';

export function pickedKind(file: { type: string; name: string }): PickedKind {
  if (file.type.startsWith('image/')) return 'image';
  if (file.type === 'application/pdf' || /\.pdf$/i.test(file.name)) return 'pdf';
  return 'ignored';
}

/** `Unit 3 test.PDF`, page 2 → `Unit 3 test-p2.jpg`. */
export function pdfPageName(pdfName: string, page: number): string {
  return `${pdfName.replace(/\.pdf$/i, '')}-p${page}.jpg`;
}

/** The render scale that makes a page `pdfPageWidth` pixels wide. */
export const pdfRenderScale = (pageWidthAtScale1: number) => pdfPageWidth / pageWidthAtScale1;

export const pdfShowsProgress = (pages: number) => pages > pdfQuietPages;
