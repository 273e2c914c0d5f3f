/**
 * Flattening a photographed page: the quadrilateral between its corners is
 * mapped onto an A4 page at 150 dpi by the projective transform that takes the
 * unit square to the corners, sampling the photo bilinearly at each output
 * pixel's centre.
 */
import { type Corners, type RgbaImage, blankImage } from './raster';

export const a4Short = 1240;
export const a4Long = 1754;

const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);

/** Portrait when the page's sides (mean of left and right) are at least as long as its top and bottom. */
export function flatSize(corners: Corners): { width: number; height: number } {
  const [tl, tr, br, bl] = corners;
  const sides = (distance(tl, bl) + distance(tr, br)) / 2;
  const ends = (distance(tl, tr) + distance(bl, br)) / 2;
  return sides >= ends ? { width: a4Short, height: a4Long } : { width: a4Long, height: a4Short };
}

/**
 * The projective map from the unit square to the corners ((0,0) → top-left,
 * (1,0) → top-right, (1,1) → bottom-right, (0,1) → bottom-left):
 * x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1).
 */
export function squareToQuad(corners: Corners) {
  const [p0, p1, p2, p3] = corners;
  const sx = p0.x - p1.x + p2.x - p3.x;
  const sy = p0.y - p1.y + p2.y - p3.y;
  let g = 0;
  let h = 0;
  if (sx !== 0 || sy !== 0) {
    const dx1 = p1.x - p2.x;
    const dx2 = p3.x - p2.x;
    const dy1 = p1.y - p2.y;
    const dy2 = p3.y - p2.y;
    const det = dx1 * dy2 - dx2 * dy1;
    g = (sx * dy2 - dx2 * sy) / det;
    h = (dx1 * sy - sx * dy1) / det;
  }
  return {
    a: p1.x - p0.x + g * p1.x,
    b: p3.x - p0.x + h * p3.x,
    c: p0.x,
    d: p1.y - p0.y + g * p1.y,
    e: p3.y - p0.y + h * p3.y,
    f: p0.y,
    g,
    h,
  };
}

export function flatten(photo: RgbaImage, corners: Corners): RgbaImage {
  const { width, height } = flatSize(corners);
  const out = blankImage(width, height);
  const { a, b, c, d, e, f, g, h } = squareToQuad(corners);
  const src = photo.data;
  const dst = out.data;
  const sw = photo.width;
  const maxX = photo.width - 1;
  const maxY = photo.height - 1;
  // Along a row u grows by 1 / width, so the three linear terms grow by constant steps.
  const du = 1 / width;
  const stepX = a * du;
  const stepY = d * du;
  const stepW = g * du;
  let o = 0;
  for (let y = 0; y < height; y++) {
    const v = (y + 0.5) / height;
    const u0 = 0.5 * du;
    let nx = a * u0 + b * v + c;
    let ny = d * u0 + e * v + f;
    let nw = g * u0 + h * v + 1;
    for (let x = 0; x < width; x++, o += 4) {
      let sx = nx / nw - 0.5;
      let sy = ny / nw - 0.5;
      nx += stepX;
      ny += stepY;
      nw += stepW;
      sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
      sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
      const x0 = sx | 0;
      const y0 = sy | 0;
      const fx = sx - x0;
      const fy = sy - y0;
      const i00 = (y0 * sw + x0) * 4;
      const i01 = x0 < maxX ? i00 + 4 : i00;
      const i10 = y0 < maxY ? i00 + sw * 4 : i00;
      const i11 = x0 < maxX ? i10 + 4 : i10;
      for (let ch = 0; ch < 4; ch++) {
        const top = src[i00 + ch]! + (src[i01 + ch]! - src[i00 + ch]!) * fx;
        const bottom = src[i10 + ch]! + (src[i11 + ch]! - src[i10 + ch]!) * fx;
        dst[o + ch] = top + (bottom - top) * fy;
      }
    }
  }
  return out;
}
