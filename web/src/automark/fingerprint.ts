/**
 * Page fingerprints: 816 numbers (24 columns by 34 rows) describing a page's
 * grey-level layout, centred and scaled to length 1 so that the dot product of
 * two of them is their cosine similarity. Pure: the caller decodes the image
 * and hands over its RGBA pixels; the off-thread computation lives in
 * fingerprintWorker.ts.
 */

export const gridColumns = 24;
export const gridRows = 34;
export const fingerprintLength = gridColumns * gridRows;
export const cellSize = 8;
export const sampleWidth = gridColumns * cellSize;
export const sampleHeight = gridRows * cellSize;

export type Fingerprint = Float64Array<ArrayBuffer>;

/** What the page computation yields: the fingerprint and the page's ink (see `inkShare`). */
export interface PageMeasure {
  fingerprint: Fingerprint;
  ink: number;
}

const storedPrefix = 'v1:';

export interface Size {
  width: number;
  height: number;
}

/** The sizes an image passes through when halved while both halves stay at least 192 x 272. */
export function halvingSteps(width: number, height: number): Size[] {
  const steps: Size[] = [];
  while (width / 2 >= sampleWidth && height / 2 >= sampleHeight) {
    width = Math.floor(width / 2);
    height = Math.floor(height / 2);
    steps.push({ width, height });
  }
  return steps;
}

/** Subtracts the mean and divides by the Euclidean length (when there is one), in place. */
function centreAndNormalise(values: Fingerprint): Fingerprint {
  let sum = 0;
  for (let i = 0; i < values.length; i++) sum += values[i]!;
  const mean = sum / values.length;
  let squares = 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i]! - mean;
    values[i] = v;
    squares += v * v;
  }
  const length = Math.sqrt(squares);
  if (length > 0) for (let i = 0; i < values.length; i++) values[i] = values[i]! / length;
  return values;
}

/** From the 816 cell averages of grey values (255 is blank paper), row by row. */
export function fingerprintFromGray(gray: ArrayLike<number>): Fingerprint {
  if (gray.length !== fingerprintLength)
    throw new Error(`Expected ${fingerprintLength} gray values, got ${gray.length}`);
  const values = new Float64Array(fingerprintLength);
  // Ink, not paper, carries the layout: dark cells get the large values.
  for (let i = 0; i < fingerprintLength; i++) values[i] = 255 - gray[i]!;
  return centreAndNormalise(values);
}

/**
 * Area-weighted resampling of a grey plane; for a shrink by two it is the 2 x 2
 * average, and it stands in for a canvas's high-quality smoothing.
 */
function resample(
  plane: Float32Array<ArrayBuffer>,
  width: number,
  height: number,
  toWidth: number,
  toHeight: number,
): Float32Array<ArrayBuffer> {
  if (width === toWidth && height === toHeight) return plane;
  const across = new Float32Array(toWidth * height);
  const xs = overlapWeights(width, toWidth);
  for (let y = 0; y < height; y++) {
    const row = y * width;
    const out = y * toWidth;
    for (let x = 0; x < toWidth; x++) {
      let acc = 0;
      for (let k = xs.begin[x]!; k < xs.begin[x + 1]!; k++) acc += plane[row + xs.index[k]!]! * xs.weight[k]!;
      across[out + x] = acc;
    }
  }
  const result = new Float32Array(toWidth * toHeight);
  const ys = overlapWeights(height, toHeight);
  for (let y = 0; y < toHeight; y++) {
    const out = y * toWidth;
    for (let k = ys.begin[y]!; k < ys.begin[y + 1]!; k++) {
      const row = ys.index[k]! * toWidth;
      const w = ys.weight[k]!;
      for (let x = 0; x < toWidth; x++) result[out + x] = result[out + x]! + across[row + x]! * w;
    }
  }
  return result;
}

/** For each target sample, the source samples its footprint covers and their shares (summing to 1). */
function overlapWeights(from: number, to: number) {
  const scale = from / to;
  const begin = new Int32Array(to + 1);
  const index: number[] = [];
  const weight: number[] = [];
  for (let t = 0; t < to; t++) {
    begin[t] = index.length;
    const lo = t * scale;
    const hi = Math.min(from, lo + scale);
    for (let s = Math.floor(lo); s < hi; s++) {
      const share = Math.min(hi, s + 1) - Math.max(lo, s);
      if (share <= 0) continue;
      index.push(s);
      weight.push(share / scale);
    }
  }
  begin[to] = index.length;
  return { begin, index: Int32Array.from(index), weight: Float64Array.from(weight) };
}

/**
 * The fingerprint of decoded RGBA pixels (unpremultiplied, as ImageData holds
 * them): halved while both halves stay at least 192 x 272, stretched onto a
 * white 192 x 272 page, luminance 0.299 R + 0.587 G + 0.114 B averaged over
 * 8 x 8 cells. Every step before the cells is linear, so the pixels are
 * turned into grey over white first and the smaller grey plane is scaled.
 */
export function fingerprintFromPixels(rgba: ArrayLike<number>, width: number, height: number): Fingerprint {
  return measurePixels(rgba, width, height).fingerprint;
}

/** The fingerprint and the ink of decoded RGBA pixels, from the same 192 x 272 grey plane. */
export function measurePixels(rgba: ArrayLike<number>, width: number, height: number): PageMeasure {
  if (!(width > 0 && height > 0) || rgba.length < width * height * 4) {
    throw new Error(`Expected ${width} x ${height} RGBA pixels, got ${rgba.length} values`);
  }
  let plane = new Float32Array(width * height);
  for (let i = 0, p = 0; i < plane.length; i++, p += 4) {
    const alpha = rgba[p + 3]! / 255;
    const luminance = 0.299 * rgba[p]! + 0.587 * rgba[p + 1]! + 0.114 * rgba[p + 2]!;
    plane[i] = luminance * alpha + 255 * (1 - alpha);
  }
  for (const step of halvingSteps(width, height)) {
    plane = resample(plane, width, height, step.width, step.height);
    width = step.width;
    height = step.height;
  }
  plane = resample(plane, width, height, sampleWidth, sampleHeight);

  const gray = new Float64Array(fingerprintLength);
  for (let y = 0; y < sampleHeight; y++) {
    const rowBase = Math.floor(y / cellSize) * gridColumns;
    for (let x = 0; x < sampleWidth; x++) {
      const cell = rowBase + Math.floor(x / cellSize);
      gray[cell] = gray[cell]! + plane[y * sampleWidth + x]!;
    }
  }
  for (let i = 0; i < fingerprintLength; i++) gray[i] = gray[i]! / (cellSize * cellSize);
  return { fingerprint: fingerprintFromGray(gray), ink: inkShare(plane) };
}

// The band along the edges left out of the ink: a scanner's edge shadow and the sheet's border.
const inkMarginX = Math.round(sampleWidth * 0.05);
const inkMarginY = Math.round(sampleHeight * 0.04);
/** How much darker than the paper a sample must be to count as ink; faint show-through stays lighter. */
const inkContrast = 32;
/** Below this share of inked samples a page carries nothing: no print, no writing. */
export const blankInk = 0.004;

/**
 * The share of the 192 x 272 samples inside the edge band that are clearly
 * darker than the page's paper. The paper level is the median sample, so a
 * tinted sheet or a darker scan is measured against itself; sensor noise is
 * averaged away by the shrink, and show-through from the back is too faint
 * to pass the contrast.
 */
function inkShare(plane: ArrayLike<number>): number {
  const histogram = new Uint32Array(256);
  for (let y = inkMarginY; y < sampleHeight - inkMarginY; y++) {
    const row = y * sampleWidth;
    for (let x = inkMarginX; x < sampleWidth - inkMarginX; x++) {
      // Grey over white is never below 0; resampling may pass 255 by a rounding step.
      const v = Math.min(255, (plane[row + x]! + 0.5) | 0);
      histogram[v] = histogram[v]! + 1;
    }
  }
  const total = (sampleHeight - 2 * inkMarginY) * (sampleWidth - 2 * inkMarginX);
  let paper = 0;
  for (let seen = 0; paper < 256; paper++) {
    seen += histogram[paper]!;
    if (seen * 2 >= total) break;
  }
  let inked = 0;
  for (let v = 0; v < paper - inkContrast; v++) inked += histogram[v]!;
  return inked / total;
}

/** A page with no ink beyond noise and show-through: never part of a paper unless brought back. */
export function isBlankPage(ink: number | undefined): boolean {
  return ink !== undefined && ink < blankInk;
}

/** The cosine similarity of two fingerprints. */
export function similarity(a: ArrayLike<number>, b: ArrayLike<number>): number {
  // Four sums side by side: segmentation takes thousands of these on every change of a stack.
  let s0 = 0;
  let s1 = 0;
  let s2 = 0;
  let s3 = 0;
  for (let i = 0; i < fingerprintLength; i += 4) {
    s0 += a[i]! * b[i]!;
    s1 += a[i + 1]! * b[i + 1]!;
    s2 += a[i + 2]! * b[i + 2]!;
    s3 += a[i + 3]! * b[i + 3]!;
  }
  return s0 + s1 + s2 + s3;
}

/**
 * The stored form: "v1:" and the base64 of 816 signed bytes. The values are
 * scaled so the largest magnitude becomes 127; decoding normalises again, so
 * only the shape survives, as the form intends.
 */
export function encodeFingerprint(fingerprint: ArrayLike<number>): string {
  if (fingerprint.length !== fingerprintLength) {
    throw new Error(`Expected ${fingerprintLength} values, got ${fingerprint.length}`);
  }
  let largest = 0;
  for (let i = 0; i < fingerprintLength; i++) largest = Math.max(largest, Math.abs(fingerprint[i]!));
  const scale = largest > 0 ? 127 / largest : 0;
  let text = '';
  for (let i = 0; i < fingerprintLength; i++) {
    text += String.fromCharCode(Math.round(fingerprint[i]! * scale) & 0xff);
  }
  return storedPrefix + btoa(text);
}

/** The stored form back as a fingerprint, or null when it is not a readable "v1:" form of 816 bytes. */
export function decodeFingerprint(stored: unknown): Fingerprint | null {
  if (typeof stored !== 'string' || !stored.startsWith(storedPrefix)) return null;
  let bytes: string;
  try {
    bytes = atob(stored.slice(storedPrefix.length));
  } catch {
    return null;
  }
  if (bytes.length !== fingerprintLength) return null;
  const values = new Float64Array(fingerprintLength);
  for (let i = 0; i < fingerprintLength; i++) {
    const byte = bytes.charCodeAt(i);
    values[i] = byte > 127 ? byte - 256 : byte;
  }
  return centreAndNormalise(values);
}
