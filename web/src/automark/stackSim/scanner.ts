/**
 * A copier's or feeder's scan of one sheet: the sheet lies tilted, shifted
 * and a little scaled on the glass, the paper has a tint, the lens blurs,
 * the sensor adds noise and sometimes a streak, the leading edges cast a
 * shadow, and the file is a JPEG.
 */
import { jpegLuminance } from './jpeg';
import { type Random, derive, random } from './random';
import { type Plane, type SimImage, blur } from './raster';

/** What stays the same for every page of one scan run. */
export interface Scanner {
  /** The resolution the scan claims; noise and blur are measured against it. */
  dpi: number;
  quality: number;
  /** Tint of the paper, 0..255 per channel. */
  paper: [number, number, number];
  /** What the scanner sees beside the sheet. */
  backing: number;
  noise: number;
  blurPasses: number;
  shadow: number;
  /** A dust line on the sensor: its place across the page (0..1) and strength, or none. */
  streak: { at: number; strength: number } | null;
}

/** How one sheet went through. */
export interface Placement {
  /** Radians. */
  angle: number;
  dx: number;
  dy: number;
  scale: number;
}

export interface Inks {
  print: Plane;
  pen: Plane;
  penColour: [number, number, number];
  /** The reverse side's ink seen through the sheet, mirrored, or none. */
  showThrough?: { plane: Plane; strength: number } | undefined;
}

export function makeScanner(seed: number): Scanner {
  const rng = random(derive(seed, 'scanner'));
  const warm = rng.between(0, 10);
  const grey = rng.between(0, 12);
  return {
    dpi: rng.pick([150, 200, 300]),
    quality: rng.int(55, 90),
    paper: [255 - grey, 254 - grey - warm * 0.3, 252 - grey - warm],
    backing: rng.chance(0.85) ? rng.between(232, 250) : rng.between(140, 180),
    noise: rng.between(2, 7),
    blurPasses: rng.int(0, 2),
    shadow: rng.between(0.05, 0.35),
    streak: rng.chance(0.3) ? { at: rng.between(0.05, 0.95), strength: rng.between(0.04, 0.15) } : null,
  };
}

export function makePlacement(rng: Random): Placement {
  return {
    angle: (rng.between(-2.5, 2.5) * Math.PI) / 180,
    dx: rng.between(-4, 4),
    dy: rng.between(-4, 4),
    scale: rng.between(0.985, 1.015),
  };
}

const printInk = [28, 28, 32] as const;

// Sensor noise is drawn from one table of normal values, entered at a different place for
// every page: a generator call per pixel would cost more than the rest of the scan.
const noiseTable = (() => {
  const rng = random(0x5eed);
  return Float32Array.from({ length: 1 << 16 }, () => rng.normal());
})();
const noiseMask = noiseTable.length - 1;

/** The scanned image of a sheet whose inks are drawn on planes of one resolution; the planes are used up. */
export function scan(inks: Inks, scanner: Scanner, placement: Placement, seed: number): SimImage {
  const { print, pen } = inks;
  const { width, height, scale: pxPerMm } = print;
  const rng = random(seed);
  const planes = [print.data, pen.data, inks.showThrough?.plane.data].filter((p) => p !== undefined);
  // The lens blurs a fixed distance on the glass: fewer passes where the pixels here are coarse.
  const passes = Math.round(scanner.blurPasses * Math.min(1, pxPerMm / (75 / 25.4)));
  if (passes > 0) for (const data of planes) blur(data, width, height, passes);
  if (inks.showThrough) blur(inks.showThrough.plane.data, width, height, 2);

  const cos = Math.cos(placement.angle);
  const sin = Math.sin(placement.angle);
  const cx = width / 2;
  const cy = height / 2;
  const shiftX = placement.dx * pxPerMm;
  const shiftY = placement.dy * pxPerMm;
  const inv = 1 / placement.scale;
  const shadowReach = 2.5 * pxPerMm;
  // Noise on a fine scan averages out in the coarser pixels drawn here.
  const noise = scanner.noise * Math.min(1, pxPerMm / (scanner.dpi / 25.4));
  // Sheets of one ream differ a little in shade, and the lamp a little from sheet to sheet.
  const shade = rng.between(-3, 3);
  const [pr, pg, pb] = scanner.paper.map((c) => c + shade) as [number, number, number];
  const [kr, kg, kb] = inks.penColour;
  const through = inks.showThrough;
  const streakX = scanner.streak ? Math.round(scanner.streak.at * width) : -1;
  const light = rng.between(-0.03, 0.03);
  const offset = rng.int(0, noiseMask);

  const r = new Float32Array(width * height);
  const g = new Float32Array(width * height);
  const b = new Float32Array(width * height);
  const lum = new Float32Array(width * height);
  for (let oy = 0; oy < height; oy++) {
    for (let ox = 0; ox < width; ox++) {
      const i = oy * width + ox;
      // Where on the sheet this pixel of the glass looks.
      const gx = (ox + 0.5 - cx - shiftX) * inv;
      const gy = (oy + 0.5 - cy - shiftY) * inv;
      const sx = cos * gx + sin * gy + cx - 0.5;
      const sy = -sin * gx + cos * gy + cy - 0.5;
      let red: number;
      let green: number;
      let blue: number;
      if (sx < -0.5 || sy < -0.5 || sx > width - 0.5 || sy > height - 0.5) {
        red = green = blue = scanner.backing;
      } else {
        const a = bilinear(print.data, width, height, sx, sy);
        const p = bilinear(pen.data, width, height, sx, sy);
        const gradient = 1 + light * ((sy / height) * 2 - 1);
        red = pr * gradient;
        green = pg * gradient;
        blue = pb * gradient;
        if (through) {
          const t = bilinear(through.plane.data, width, height, width - 1 - sx, sy) * through.strength;
          red *= 1 - t;
          green *= 1 - t;
          blue *= 1 - t;
        }
        red += (printInk[0] - red) * a;
        green += (printInk[1] - green) * a;
        blue += (printInk[2] - blue) * a;
        red += (kr - red) * p;
        green += (kg - green) * p;
        blue += (kb - blue) * p;
        const edge = Math.min(sx + 0.5, sy + 0.5);
        if (edge < shadowReach) {
          const dark = 1 - scanner.shadow * (1 - edge / shadowReach);
          red *= dark;
          green *= dark;
          blue *= dark;
        }
      }
      if (ox === streakX) {
        const dark = 1 - (scanner.streak?.strength ?? 0);
        red *= dark;
        green *= dark;
        blue *= dark;
      }
      const n = noiseTable[(i * 7 + offset) & noiseMask]! * noise;
      r[i] = red + n;
      g[i] = green + n;
      b[i] = blue + n;
      lum[i] = 0.299 * r[i]! + 0.587 * g[i]! + 0.114 * b[i]!;
    }
  }

  const before = Float32Array.from(lum);
  jpegLuminance(lum, width, height, scanner.quality);
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let i = 0, q = 0; i < lum.length; i++, q += 4) {
    const d = lum[i]! - before[i]!;
    rgba[q] = r[i]! + d;
    rgba[q + 1] = g[i]! + d;
    rgba[q + 2] = b[i]! + d;
    rgba[q + 3] = 255;
  }
  return { width, height, rgba };
}

function bilinear(data: Float32Array, width: number, height: number, x: number, y: number): number {
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const fx = x - x0;
  const fy = y - y0;
  const xa = Math.min(width - 1, Math.max(0, x0));
  const xb = Math.min(width - 1, Math.max(0, x0 + 1));
  const ya = Math.min(height - 1, Math.max(0, y0));
  const yb = Math.min(height - 1, Math.max(0, y0 + 1));
  const top = data[ya * width + xa]! * (1 - fx) + data[ya * width + xb]! * fx;
  const low = data[yb * width + xa]! * (1 - fx) + data[yb * width + xb]! * fx;
  return top * (1 - fy) + low * fy;
}
