/**
 * What JPEG compression does to a scan's grey levels: the 8 x 8 block DCT,
 * quantised with the standard luminance table scaled for the quality (as the
 * common libjpeg scaling does), and back. The entropy coding that follows in
 * a real file is lossless and is left out; chroma is left as it was, since
 * the page's fingerprint looks at luminance only.
 */

const luminanceTable = [
  16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51,
  87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101,
  72, 92, 95, 98, 112, 100, 103, 99,
];

/** cos((2x + 1) u pi / 16) with the DCT's normalisation folded in, [u * 8 + x]. */
const basis = (() => {
  const table = new Float64Array(64);
  for (let u = 0; u < 8; u++) {
    const c = u === 0 ? Math.SQRT1_2 : 1;
    for (let x = 0; x < 8; x++) table[u * 8 + x] = 0.5 * c * Math.cos(((2 * x + 1) * u * Math.PI) / 16);
  }
  return table;
})();

const basisTransposed = Float64Array.from({ length: 64 }, (_, i) => basis[(i % 8) * 8 + Math.floor(i / 8)]!);

export function quantiser(quality: number): Float64Array {
  const q = Math.min(100, Math.max(1, Math.round(quality)));
  const scale = q < 50 ? 5000 / q : 200 - 2 * q;
  return Float64Array.from(luminanceTable, (t) => Math.min(255, Math.max(1, Math.floor((t * scale + 50) / 100))));
}

/** Compresses the grey plane (0..255) in place as a JPEG of the given quality would. */
export function jpegLuminance(plane: Float32Array<ArrayBuffer>, width: number, height: number, quality: number): void {
  const table = quantiser(quality);
  const block = new Float64Array(64);
  const temp = new Float64Array(64);
  for (let by = 0; by < height; by += 8) {
    for (let bx = 0; bx < width; bx += 8) {
      // Edge blocks repeat the last row and column, as encoders pad them.
      for (let y = 0; y < 8; y++) {
        const row = Math.min(height - 1, by + y) * width;
        for (let x = 0; x < 8; x++) block[y * 8 + x] = plane[row + Math.min(width - 1, bx + x)]! - 128;
      }
      transform(block, temp, false);
      for (let i = 0; i < 64; i++) block[i] = Math.round(block[i]! / table[i]!) * table[i]!;
      transform(block, temp, true);
      for (let y = 0; y < 8 && by + y < height; y++) {
        const row = (by + y) * width;
        for (let x = 0; x < 8 && bx + x < width; x++) {
          const v = Math.round(block[y * 8 + x]! + 128);
          plane[row + bx + x] = Math.min(255, Math.max(0, v));
        }
      }
    }
  }
}

/** The separable 2-D DCT (or its inverse) of one block, in place. */
function transform(block: Float64Array, temp: Float64Array, inverse: boolean): void {
  // The inverse uses the transposed basis: it is orthonormal.
  const m = inverse ? basisTransposed : basis;
  for (let y = 0; y < 8; y++) {
    const row = y * 8;
    for (let u = 0; u < 8; u++) {
      const b = u * 8;
      temp[row + u] =
        m[b]! * block[row]! +
        m[b + 1]! * block[row + 1]! +
        m[b + 2]! * block[row + 2]! +
        m[b + 3]! * block[row + 3]! +
        m[b + 4]! * block[row + 4]! +
        m[b + 5]! * block[row + 5]! +
        m[b + 6]! * block[row + 6]! +
        m[b + 7]! * block[row + 7]!;
    }
  }
  for (let x = 0; x < 8; x++) {
    for (let v = 0; v < 8; v++) {
      const b = v * 8;
      block[b + x] =
        m[b]! * temp[x]! +
        m[b + 1]! * temp[8 + x]! +
        m[b + 2]! * temp[16 + x]! +
        m[b + 3]! * temp[24 + x]! +
        m[b + 4]! * temp[32 + x]! +
        m[b + 5]! * temp[40 + x]! +
        m[b + 6]! * temp[48 + x]! +
        m[b + 7]! * temp[56 + x]!;
    }
  }
}
