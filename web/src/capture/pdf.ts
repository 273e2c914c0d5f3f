/**
 * Turning chosen files into page files: images the server takes pass as they
 * are, each PDF becomes one JPEG per page (rendered 1650 px wide on white),
 * TIFF and other image formats become JPEGs (imageFiles), anything else is
 * dropped. The PDF renderer is loaded only when a PDF turns up, and is
 * reached through a small reader interface so the expansion rules run
 * without it.
 */
import { pdfJpegQuality, pdfPageName, pdfRenderScale, pdfShowsProgress, pickedKind } from './files';
import { type ImageCodec, browserImageCodec, expandTiff, reencodeImage } from './imageFiles';
import { pdfReading, pdfUnreadable } from './scanText';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

/** One open PDF. Pages count from 1. */
export interface PdfDocument {
  readonly pages: number;
  /**
   * Draws the page 1650 px wide on white. It resolves once the drawing is done
   * and the next page may be drawn; the JPEG is still being encoded then.
   */
  renderPage(page: number): Promise<{ jpeg: Promise<Blob> }>;
  close(): Promise<void>;
}

export interface PdfReader {
  open(data: ArrayBuffer): Promise<PdfDocument>;
}

/** Where expansion reports: one progress notice per long PDF, kept by id, and failures. */
export interface ExpandNotices {
  progress(id: string, message: string): void;
  done(id: string): void;
  failed(message: string): void;
}

function canvasJpeg(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error('no jpeg encoder'))),
      'image/jpeg',
      pdfJpegQuality,
    ),
  );
}

/** pdf.js, loaded on first use; its worker is served from the app's own origin. */
export const pdfjsReader: PdfReader = {
  async open(data) {
    const pdfjs = await import('pdfjs-dist');
    pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
    // Eval stays off: the page's script policy forbids it, and scanned pages never need it.
    const task = pdfjs.getDocument({ data, isEvalSupported: false });
    const document = await task.promise;
    const canvas = window.document.createElement('canvas');
    return {
      pages: document.numPages,
      async renderPage(n) {
        const page = await document.getPage(n);
        try {
          const viewport = page.getViewport({ scale: pdfRenderScale(page.getViewport({ scale: 1 }).width) });
          canvas.width = Math.round(viewport.width);
          canvas.height = Math.round(viewport.height);
          await page.render({ canvas, viewport, background: 'rgb(255,255,255)' }).promise;
          // The encoder takes its copy of the canvas at once, so the canvas is free for the next page.
          return { jpeg: canvasJpeg(canvas) };
        } finally {
          page.cleanup();
        }
      },
      async close() {
        // A zero-sized canvas gives its backing memory back at once.
        canvas.width = 0;
        canvas.height = 0;
        await task.destroy();
      },
    };
  },
};

let readings = 0;
const encodersAhead = 2;

/**
 * The pages of one PDF, or null when it cannot be read (its failure notice
 * is shown). A page that fails to render ends the whole PDF: a paper with a
 * page silently missing would be marked as if it were complete.
 */
export async function expandPdf(
  file: File,
  notices: ExpandNotices,
  reader: PdfReader = pdfjsReader,
): Promise<File[] | null> {
  const noticeId = `gradewise-pdf-${++readings}`;
  let document: PdfDocument | null = null;
  let shown = false;
  try {
    document = await reader.open(await file.arrayBuffer());
    const encoding: Promise<Blob>[] = [];
    for (let n = 1; n <= document.pages; n++) {
      if (pdfShowsProgress(document.pages)) {
        notices.progress(noticeId, pdfReading(file.name, n, document.pages));
        shown = true;
      }
      // Encoding overlaps the next page's drawing; holding back after a few
      // keeps the canvas copies waiting for the encoder few.
      if (n > encodersAhead) await encoding[n - 1 - encodersAhead];
      const { jpeg } = await document.renderPage(n);
      jpeg.catch(() => {});
      encoding.push(jpeg);
    }
    const jpegs = await Promise.all(encoding);
    return jpegs.map((jpeg, i) => new File([jpeg], pdfPageName(file.name, i + 1), { type: 'image/jpeg' }));
  } catch {
    notices.failed(pdfUnreadable(file.name));
    return null;
  } finally {
    if (shown) notices.done(noticeId);
    await document?.close().catch(() => {});
  }
}

/**
 * The files chosen with "Add pages" (or taken from the scan folder) as page
 * files, in the order given with each PDF's or TIFF's pages in its place. A
 * file that cannot be read is left out with its notice, rather than kept as a
 * page the server would refuse; the other files still go on.
 */
export async function expandFiles(
  files: Iterable<File>,
  notices: ExpandNotices,
  reader: PdfReader = pdfjsReader,
  codec: ImageCodec = browserImageCodec,
): Promise<File[]> {
  const pages: File[] = [];
  for (const file of files) {
    const kind = pickedKind(file);
    if (kind === 'image') pages.push(file);
    else if (kind === 'pdf') pages.push(...((await expandPdf(file, notices, reader)) ?? []));
    else if (kind === 'tiff') pages.push(...((await expandTiff(file, notices, codec)) ?? []));
    else if (kind === 'convert') {
      const page = await reencodeImage(file, notices, codec);
      if (page) pages.push(page);
    }
  }
  return pages;
}
