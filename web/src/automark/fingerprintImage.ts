/**
 * The fingerprint of an image file through the browser's decoder and canvas:
 * decoded honouring its orientation tag, halved with high-quality smoothing,
 * drawn stretched onto a white 192 x 272 canvas, and read back for the pure
 * step (fingerprint and ink). Runs the same in a worker (OffscreenCanvas) and on the
 * script thread (a document canvas): the caller says how to make a canvas.
 */
import { type PageMeasure, halvingSteps, measurePixels, sampleHeight, sampleWidth } from './fingerprint';

type Canvas = OffscreenCanvas | HTMLCanvasElement;
type Context = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export type MakeCanvas = (width: number, height: number) => Canvas;

export const offscreenCanvas: MakeCanvas = (width, height) => new OffscreenCanvas(width, height);

export const documentCanvas: MakeCanvas = (width, height) => {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

/** Thrown when the canvas cannot draw here at all, so another road may be tried. */
export class CanvasUnavailable extends Error {
  constructor() {
    super('No 2D canvas');
  }
}

function context(canvas: Canvas, options?: CanvasRenderingContext2DSettings): Context {
  const ctx = canvas.getContext('2d', options) as Context | null;
  if (!ctx) throw new CanvasUnavailable();
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  return ctx;
}

/** The fingerprint and ink of an image file; null when it cannot be decoded. */
export async function fingerprintImage(file: Blob, makeCanvas: MakeCanvas): Promise<PageMeasure | null> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    return null;
  }
  try {
    let source: CanvasImageSource = bitmap;
    // One draw to the size of the last halving: there, high-quality smoothing
    // samples the image's mipmap, which is the image halved repeatedly with
    // averaging. A canvas per halving would copy a full-size scan once more.
    const halved = halvingSteps(bitmap.width, bitmap.height).at(-1);
    if (halved) {
      const canvas = makeCanvas(halved.width, halved.height);
      context(canvas).drawImage(bitmap, 0, 0, halved.width, halved.height);
      source = canvas;
    }
    const sample = makeCanvas(sampleWidth, sampleHeight);
    const ctx = context(sample, { willReadFrequently: true });
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, sampleWidth, sampleHeight);
    ctx.drawImage(source, 0, 0, sampleWidth, sampleHeight);
    return measurePixels(ctx.getImageData(0, 0, sampleWidth, sampleHeight).data, sampleWidth, sampleHeight);
  } finally {
    bitmap.close();
  }
}
