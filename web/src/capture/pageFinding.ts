/**
 * Finding the page in a photo: on a copy at most 360 px on its longer side,
 * split grey values into dark and bright with Otsu's threshold, take the
 * largest 4-connected bright region and, when it is plausibly a sheet (15 % to
 * 97 % of the picture), its four extreme points as the corners. A photo
 * without such a region keeps its own corners.
 */
import { fitWithin } from '../lib/prepare';
import { type Corners, type RgbaImage, photoPoint, wholePhoto } from './raster';

export const detectionSide = 360;
const minPageShare = 0.15;
const maxPageShare = 0.97;

/** A grey copy at detection size; each copy pixel averages the photo pixels it covers. */
export interface GreyImage {
  grey: Uint8Array;
  width: number;
  height: number;
}

const greyOf = (r: number, g: number, b: number) => Math.floor((299 * r + 587 * g + 114 * b) / 1000);

export function detectionCopy(image: RgbaImage): GreyImage {
  const { width: w, height: h } = fitWithin(image.width, image.height, detectionSide) ?? image;
  const grey = new Uint8Array(w * h);
  const src = image.data;
  const sw = image.width;
  for (let y = 0; y < h; y++) {
    const y0 = Math.floor((y * image.height) / h);
    const y1 = Math.max(y0 + 1, Math.floor(((y + 1) * image.height) / h));
    for (let x = 0; x < w; x++) {
      const x0 = Math.floor((x * sw) / w);
      const x1 = Math.max(x0 + 1, Math.floor(((x + 1) * sw) / w));
      let r = 0;
      let g = 0;
      let b = 0;
      for (let sy = y0; sy < y1; sy++) {
        for (let i = (sy * sw + x0) * 4, end = (sy * sw + x1) * 4; i < end; i += 4) {
          r += src[i]!;
          g += src[i + 1]!;
          b += src[i + 2]!;
        }
      }
      const n = (y1 - y0) * (x1 - x0);
      grey[y * w + x] = greyOf(Math.round(r / n), Math.round(g / n), Math.round(b / n));
    }
  }
  return { grey, width: w, height: h };
}

/**
 * Otsu's threshold over the 256-value histogram: the largest between-class
 * variance, the earliest threshold on ties, 127 when no split exists (one grey
 * value only). Pixels brighter than the threshold are the bright class.
 */
export function otsuThreshold(grey: Uint8Array): number {
  const histogram = new Float64Array(256);
  for (let i = 0; i < grey.length; i++) histogram[grey[i]!]!++;
  let total = 0;
  for (let v = 0; v < 256; v++) total += v * histogram[v]!;
  let threshold = 127;
  let best = 0;
  let weightDark = 0;
  let sumDark = 0;
  for (let t = 0; t < 256; t++) {
    weightDark += histogram[t]!;
    if (weightDark === 0) continue;
    const weightBright = grey.length - weightDark;
    if (weightBright === 0) break;
    sumDark += t * histogram[t]!;
    const meanDark = sumDark / weightDark;
    const meanBright = (total - sumDark) / weightBright;
    const between = weightDark * weightBright * (meanDark - meanBright) ** 2;
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  return threshold;
}

/** The largest 4-connected region of `mask` (one byte per pixel, non-zero = in), as a mask of its own and its size. */
export function largestRegion(mask: Uint8Array, width: number): { region: Uint8Array; size: number } {
  const labels = new Int32Array(mask.length);
  const stack = new Int32Array(mask.length);
  let bestLabel = 0;
  let bestSize = 0;
  let next = 0;
  for (let start = 0; start < mask.length; start++) {
    if (!mask[start] || labels[start]) continue;
    const label = ++next;
    let size = 0;
    let top = 0;
    stack[top++] = start;
    labels[start] = label;
    while (top > 0) {
      const p = stack[--top]!;
      size++;
      const x = p % width;
      if (x > 0 && mask[p - 1] && !labels[p - 1]) (labels[p - 1] = label), (stack[top++] = p - 1);
      if (x < width - 1 && mask[p + 1] && !labels[p + 1]) (labels[p + 1] = label), (stack[top++] = p + 1);
      if (p >= width && mask[p - width] && !labels[p - width]) (labels[p - width] = label), (stack[top++] = p - width);
      if (p + width < mask.length && mask[p + width] && !labels[p + width])
        (labels[p + width] = label), (stack[top++] = p + width);
    }
    if (size > bestSize) {
      bestSize = size;
      bestLabel = label;
    }
  }
  const region = new Uint8Array(mask.length);
  if (bestLabel) for (let i = 0; i < labels.length; i++) region[i] = labels[i] === bestLabel ? 1 : 0;
  return { region, size: bestSize };
}

/**
 * The region's extreme points: smallest x + y, largest x − y, largest x + y,
 * largest y − x (the first in row order on ties), as pixel indices.
 */
export function extremePoints(region: Uint8Array, width: number): [number, number][] {
  let tl = Infinity;
  let tr = -Infinity;
  let br = -Infinity;
  let bl = -Infinity;
  const points: [number, number][] = [
    [0, 0],
    [0, 0],
    [0, 0],
    [0, 0],
  ];
  for (let i = 0; i < region.length; i++) {
    if (!region[i]) continue;
    const x = i % width;
    const y = (i - x) / width;
    if (x + y < tl) (tl = x + y), (points[0] = [x, y]);
    if (x - y > tr) (tr = x - y), (points[1] = [x, y]);
    if (x + y > br) (br = x + y), (points[2] = [x, y]);
    if (y - x > bl) (bl = y - x), (points[3] = [x, y]);
  }
  return points;
}

/** The page's corners in the photo's pixels, or the photo's own corners when no region looks like a page. */
export function findPage(photo: RgbaImage): Corners {
  const copy = detectionCopy(photo);
  const threshold = otsuThreshold(copy.grey);
  const mask = new Uint8Array(copy.grey.length);
  for (let i = 0; i < mask.length; i++) mask[i] = copy.grey[i]! > threshold ? 1 : 0;
  const { region, size } = largestRegion(mask, copy.width);
  const share = size / mask.length;
  if (share < minPageShare || share > maxPageShare) return wholePhoto(photo.width, photo.height);
  const sx = photo.width / copy.width;
  const sy = photo.height / copy.height;
  // Pixels are squares: the region's extreme point is the outer corner of its extreme pixel.
  const [tl, tr, br, bl] = extremePoints(region, copy.width);
  const at = ([x, y]: [number, number], dx: number, dy: number) => photoPoint((x + dx) * sx, (y + dy) * sy);
  return [at(tl!, 0, 0), at(tr!, 1, 0), at(br!, 1, 1), at(bl!, 0, 1)];
}
