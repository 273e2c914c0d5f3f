/**
 * Page items on their way to a scan session or a pupil's paper, and the
 * booklet splitter wired to real pixels: each A3 side is decoded, cut into
 * its halves with a canvas and re-encoded, and the halves leave in the
 * folded sheet's page order. Sides are handled strictly in arrival order.
 */
import { type HalfCut, type SplitPage, orderedSplitter } from './booklet';

/** A page image file, or the URL of a sample page. */
export type PageItem = { file: File } | { url: string };

/** Where pages go, in order; a rejection is the receiver's failure. */
export type Receiver = (items: PageItem[]) => void | Promise<void>;

export const halfJpegQuality = 0.9;

/** The pixel work of splitting, behind an interface so the order rules are tested without a canvas. */
export interface BookletPixels {
  /** The side's decoded size, or null when it cannot be decoded. */
  measure(file: File): Promise<{ width: number; height: number } | null>;
  /** The half as a JPEG file named `name`. */
  cut(file: File, half: HalfCut, name: string): Promise<File>;
}

export const canvasPixels: BookletPixels = {
  async measure(file) {
    const bitmap = await createImageBitmap(file);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  },
  async cut(file, half, name) {
    const bitmap = await createImageBitmap(file);
    try {
      const canvas = document.createElement('canvas');
      canvas.width = half.width;
      canvas.height = half.height;
      const context = canvas.getContext('2d');
      if (!context) throw new Error("Canvas isn't available");
      // Turning about the origin moves the drawing off the canvas; shift it back onto it.
      if (half.turn === -90) context.translate(0, half.height);
      if (half.turn === 90) context.translate(half.width, 0);
      context.rotate((half.turn * Math.PI) / 180);
      const { x, y, width, height } = half.crop;
      context.drawImage(bitmap, x, y, width, height, 0, 0, width, height);
      const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', halfJpegQuality));
      if (!blob) throw new Error("Couldn't save the page");
      return new File([blob], name, { type: 'image/jpeg' });
    } finally {
      bitmap.close();
    }
  },
};

/**
 * A booklet splitter that hands whole pages to `receiver`. A half that cannot
 * be cut sends its side on whole (once), so no page of the scan is lost.
 */
export function bookletSplitter(pixels: BookletPixels, receiver: Receiver) {
  return orderedSplitter<File>({
    measure: (file) => pixels.measure(file),
    deliver: async (pages: SplitPage<File>[]) => {
      if (pages.length === 0) return;
      const wholeSent = new Set<File>();
      const items = await Promise.all(
        pages.map(async (page): Promise<PageItem | null> => {
          if (page.kind === 'url') return { url: page.url };
          if (page.kind === 'whole') return { file: page.source };
          try {
            return { file: await pixels.cut(page.source, page.cut, page.name) };
          } catch {
            if (wholeSent.has(page.source)) return null;
            wholeSent.add(page.source);
            return { file: page.source };
          }
        }),
      );
      await receiver(items.filter((i): i is PageItem => i !== null));
    },
  });
}

/**
 * Hands items to `receiver` one batch after another, so a slow receiver cannot
 * reorder them. A scanned page is already off the scanner, so a batch the
 * receiver refuses is logged and the later batches still go on.
 */
export function orderedReceiver(receiver: Receiver) {
  let tail: Promise<void> = Promise.resolve();
  const take: Receiver = async (items) => {
    try {
      await receiver(items);
    } catch (error) {
      console.error('[gradewise] pages were not taken', error);
    }
  };
  return {
    take,
    push(items: PageItem[]): Promise<void> {
      tail = tail.then(() => take(items));
      return tail;
    },
    /** Settles once every batch pushed so far has been received. */
    done: () => tail,
  };
}
