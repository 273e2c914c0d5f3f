/** Drawn test pictures for the photo algorithms. */
import { type Corners, type RgbaImage, blankImage, photoPoint } from './raster';

type Rgb = readonly [number, number, number];

export function paint(image: RgbaImage, at: (x: number, y: number) => Rgb): RgbaImage {
  const { data, width, height } = image;
  for (let y = 0, i = 0; y < height; y++) {
    for (let x = 0; x < width; x++, i += 4) {
      const [r, g, b] = at(x, y);
      data[i] = r;
      data[i + 1] = g;
      data[i + 2] = b;
      data[i + 3] = 255;
    }
  }
  return image;
}

export const solid = (width: number, height: number, colour: Rgb) => paint(blankImage(width, height), () => colour);

/** True when (x, y) lies inside the convex quadrilateral (corners in clockwise screen order). */
function inside(corners: Corners, x: number, y: number): boolean {
  for (let i = 0; i < 4; i++) {
    const a = corners[i]!;
    const b = corners[(i + 1) % 4]!;
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

/** A light sheet on a dark ground: a pixel is the sheet's when its centre is inside the corners. */
export function sheetPhoto(
  width: number,
  height: number,
  corners: Corners,
  sheet: Rgb = [235, 232, 225],
  ground: Rgb = [40, 45, 50],
): RgbaImage {
  return paint(blankImage(width, height), (x, y) => (inside(corners, x + 0.5, y + 0.5) ? sheet : ground));
}

/** The corners of a w × h rectangle centred at (cx, cy), turned by `degrees` clockwise. */
export function turnedRectangle(cx: number, cy: number, w: number, h: number, degrees: number): Corners {
  const t = (degrees * Math.PI) / 180;
  const at = (dx: number, dy: number) =>
    photoPoint(cx + dx * Math.cos(t) - dy * Math.sin(t), cy + dx * Math.sin(t) + dy * Math.cos(t));
  return [at(-w / 2, -h / 2), at(w / 2, -h / 2), at(w / 2, h / 2), at(-w / 2, h / 2)];
}
