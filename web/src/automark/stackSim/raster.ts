/**
 * The small raster routines the simulated pages are drawn with. A plane holds
 * ink coverage (0 bare paper, 1 solid ink) per pixel; shapes are given in
 * millimetres on an A4 sheet and drawn with area coverage, so a page drawn at
 * a low resolution is what a fine scan becomes after the fingerprint's
 * repeated halving.
 */

export const sheetWidthMm = 210;
export const sheetHeightMm = 297;

/** Decoded pixels as ImageData holds them. */
export interface SimImage {
  width: number;
  height: number;
  rgba: Uint8ClampedArray<ArrayBuffer>;
}

export interface Point {
  x: number;
  y: number;
}

export class Plane {
  readonly width: number;
  readonly height: number;
  /** Pixels per millimetre. */
  readonly scale: number;
  readonly data: Float32Array<ArrayBuffer>;

  constructor(dpi: number) {
    this.scale = dpi / 25.4;
    this.width = Math.round(sheetWidthMm * this.scale);
    this.height = Math.round(sheetHeightMm * this.scale);
    this.data = new Float32Array(this.width * this.height);
  }
}

function overlap(lo: number, hi: number, cell: number): number {
  return Math.max(0, Math.min(hi, cell + 1) - Math.max(lo, cell));
}

/** A filled rectangle of the given ink strength, laid over what is there. */
export function fillRect(plane: Plane, x: number, y: number, w: number, h: number, strength: number): void {
  if (w <= 0 || h <= 0 || strength <= 0) return;
  const s = plane.scale;
  const x0 = x * s;
  const x1 = (x + w) * s;
  const y0 = y * s;
  const y1 = (y + h) * s;
  const cx0 = Math.max(0, Math.floor(x0));
  const cx1 = Math.min(plane.width - 1, Math.ceil(x1) - 1);
  const cy0 = Math.max(0, Math.floor(y0));
  const cy1 = Math.min(plane.height - 1, Math.ceil(y1) - 1);
  const { data, width } = plane;
  for (let py = cy0; py <= cy1; py++) {
    const fy = overlap(y0, y1, py) * strength;
    const row = py * width;
    for (let px = cx0; px <= cx1; px++) {
      const a = fy * overlap(x0, x1, px);
      const i = row + px;
      data[i] = data[i]! + a * (1 - data[i]!);
    }
  }
}

/** The outline of a rectangle with lines of the given width (mm). */
export function strokeRect(plane: Plane, x: number, y: number, w: number, h: number, line: number, strength = 1): void {
  fillRect(plane, x, y, w, line, strength);
  fillRect(plane, x, y + h - line, w, line, strength);
  fillRect(plane, x, y + line, line, h - 2 * line, strength);
  fillRect(plane, x + w - line, y + line, line, h - 2 * line, strength);
}

/**
 * A polyline of the given pen width (mm). Coverage falls off with the
 * distance from the segment; a pen thinner than a pixel keeps its true share
 * of the pixels it crosses rather than a whole pixel's worth.
 */
export function strokePath(plane: Plane, points: readonly Point[], width: number, strength: number): void {
  const s = plane.scale;
  const half = (width * s) / 2;
  const thin = half < 0.5;
  const reach = thin ? 1 : half + 0.5;
  const { data } = plane;
  for (let k = 1; k < points.length; k++) {
    const ax = points[k - 1]!.x * s;
    const ay = points[k - 1]!.y * s;
    const bx = points[k]!.x * s;
    const by = points[k]!.y * s;
    const dx = bx - ax;
    const dy = by - ay;
    const length2 = dx * dx + dy * dy;
    const px0 = Math.max(0, Math.floor(Math.min(ax, bx) - reach));
    const px1 = Math.min(plane.width - 1, Math.ceil(Math.max(ax, bx) + reach));
    const py0 = Math.max(0, Math.floor(Math.min(ay, by) - reach));
    const py1 = Math.min(plane.height - 1, Math.ceil(Math.max(ay, by) + reach));
    for (let py = py0; py <= py1; py++) {
      const cy = py + 0.5;
      for (let px = px0; px <= px1; px++) {
        const cx = px + 0.5;
        let t = length2 > 0 ? ((cx - ax) * dx + (cy - ay) * dy) / length2 : 0;
        t = Math.min(1, Math.max(0, t));
        const ex = cx - (ax + t * dx);
        const ey = cy - (ay + t * dy);
        const d = Math.sqrt(ex * ex + ey * ey);
        const cover = thin ? 2 * half * Math.max(0, 1 - d) : Math.min(1, Math.max(0, half + 0.5 - d));
        if (cover <= 0) continue;
        const i = py * plane.width + px;
        // The segments of one stroke meet and overlap at their joints; the darker wins.
        const v = cover * strength;
        if (v > data[i]!) data[i] = v;
      }
    }
  }
}

/** An ellipse outline as a closed polyline. */
export function strokeEllipse(
  plane: Plane,
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  width: number,
  strength: number,
): void {
  const steps = Math.max(12, Math.ceil((rx + ry) * 1.5));
  const points: Point[] = [];
  for (let i = 0; i <= steps; i++) {
    const a = (i / steps) * 2 * Math.PI;
    points.push({ x: cx + rx * Math.cos(a), y: cy + ry * Math.sin(a) });
  }
  strokePath(plane, points, width, strength);
}

/** A light binomial blur, in place: the optics of a scanner's lens and sensor. */
export function blur(data: Float32Array<ArrayBuffer>, width: number, height: number, passes: number): void {
  const line = new Float32Array(Math.max(width, height));
  for (let pass = 0; pass < passes; pass++) {
    for (let y = 0; y < height; y++) {
      const row = y * width;
      for (let x = 0; x < width; x++) line[x] = data[row + x]!;
      for (let x = 0; x < width; x++) {
        const l = line[x > 0 ? x - 1 : x]!;
        const r = line[x < width - 1 ? x + 1 : x]!;
        data[row + x] = 0.25 * l + 0.5 * line[x]! + 0.25 * r;
      }
    }
    for (let x = 0; x < width; x++) {
      for (let y = 0; y < height; y++) line[y] = data[y * width + x]!;
      for (let y = 0; y < height; y++) {
        const u = line[y > 0 ? y - 1 : y]!;
        const d = line[y < height - 1 ? y + 1 : y]!;
        data[y * width + x] = 0.25 * u + 0.5 * line[y]! + 0.25 * d;
      }
    }
  }
}
