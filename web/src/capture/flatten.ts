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

/** A pixel view of RGBA bytes: one load or store per pixel instead of four. */
function pixels(data: Uint8ClampedArray): Int32Array {
  return data.byteOffset % 4 === 0
    ? new Int32Array(data.buffer, data.byteOffset, data.length >> 2)
    : new Int32Array(data.slice().buffer);
}

/**
 * The bilinear blend of four pixel words (above left, above right, below left, below right) at
 * the fractions (fx, fy) between them. Each channel is a convex blend of bytes, so it stays
 * within 0..255; + 0.5 rounds it.
 */
function blend(p00: number, p01: number, p10: number, p11: number, fx: number, fy: number): number {
  const gx = 1 - fx;
  const gy = 1 - fy;
  const w00 = gx * gy;
  const w01 = fx * gy;
  const w10 = gx * fy;
  const w11 = fx * fy;
  const c0 = (w00 * (p00 & 255) + w01 * (p01 & 255) + w10 * (p10 & 255) + w11 * (p11 & 255) + 0.5) | 0;
  const c1 =
    (w00 * ((p00 >>> 8) & 255) +
      w01 * ((p01 >>> 8) & 255) +
      w10 * ((p10 >>> 8) & 255) +
      w11 * ((p11 >>> 8) & 255) +
      0.5) |
    0;
  const c2 =
    (w00 * ((p00 >>> 16) & 255) +
      w01 * ((p01 >>> 16) & 255) +
      w10 * ((p10 >>> 16) & 255) +
      w11 * ((p11 >>> 16) & 255) +
      0.5) |
    0;
  // A photo is opaque nearly everywhere: four opaque neighbours blend to opaque.
  const c3 =
    (p00 & p01 & p10 & p11) >>> 24 === 255
      ? 255
      : (w00 * (p00 >>> 24) + w01 * (p01 >>> 24) + w10 * (p10 >>> 24) + w11 * (p11 >>> 24) + 0.5) | 0;
  return c0 | (c1 << 8) | (c2 << 16) | (c3 << 24);
}

export function flatten(photo: RgbaImage, corners: Corners): RgbaImage {
  const { width, height } = flatSize(corners);
  const out = blankImage(width, height);
  const { a, b, c, d, e, f, g, h } = squareToQuad(corners);
  // The four channels sit in the same byte lanes of a pixel word whatever the byte order,
  // so unpacking and packing by shifts keeps R, G, B and A where they were.
  const src = pixels(photo.data);
  const dst = new Int32Array(out.data.buffer);
  const sw = photo.width;
  const maxX = photo.width - 1;
  const maxY = photo.height - 1;
  // Along a row u grows by 1 / width, so the three linear terms grow by constant steps. The
  // sample position is their quotient, computed exactly at the ends of short spans and
  // interpolated between them: over 16 pixels a photo's perspective bends the path by far less
  // than a hundredth of a pixel, and an affine map (a scan) stays exact.
  const du = 1 / width;
  const stepX = a * du;
  const stepY = d * du;
  const stepW = g * du;
  const span = 16;
  let o = 0;
  for (let y = 0; y < height; y++) {
    const v = (y + 0.5) / height;
    const u0 = 0.5 * du;
    let nx = a * u0 + b * v + c;
    let ny = d * u0 + e * v + f;
    let nw = g * u0 + h * v + 1;
    let startX = nx / nw - 0.5;
    let startY = ny / nw - 0.5;
    for (let first = 0; first < width; first += span) {
      const count = Math.min(span, width - first);
      nx += stepX * count;
      ny += stepY * count;
      nw += stepW * count;
      const endX = nx / nw - 0.5;
      const endY = ny / nw - 0.5;
      const spanX = (endX - startX) / count;
      const spanY = (endY - startY) / count;
      // Inside the photo with a neighbour to the right and below at both ends, the whole span is
      // (the span is straight), so it needs no clamping.
      const inside =
        startX >= 0 &&
        endX >= 0 &&
        startX < maxX &&
        endX < maxX &&
        startY >= 0 &&
        endY >= 0 &&
        startY < maxY &&
        endY < maxY;
      if (inside) {
        let px = startX;
        let py = startY;
        for (let k = 0; k < count; k++, o++, px += spanX, py += spanY) {
          let sx = px;
          let sy = py;
          const x0 = sx | 0;
          const y0 = sy | 0;
          const fx = sx - x0;
          const fy = sy - y0;
          const i00 = y0 * sw + x0;
          dst[o] = blend(src[i00]!, src[i00 + 1]!, src[i00 + sw]!, src[i00 + sw + 1]!, fx, fy);
        }
      } else {
        let px = startX;
        let py = startY;
        for (let k = 0; k < count; k++, o++, px += spanX, py += spanY) {
          let sx = px;
          let sy = py;
          sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
          sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
          const x0 = sx | 0;
          const y0 = sy | 0;
          const fx = sx - x0;
          const fy = sy - y0;
          // Past the last row or column the edge pixel stands in for its missing neighbour.
          const i00 = y0 * sw + x0;
          const i01 = x0 < maxX ? i00 + 1 : i00;
          const i10 = y0 < maxY ? i00 + sw : i00;
          const i11 = x0 < maxX ? i10 + 1 : i10;
          dst[o] = blend(src[i00]!, src[i01]!, src[i10]!, src[i11]!, fx, fy);
        }
      }
      startX = endX;
      startY = endY;
    }
  }
  return out;
}
