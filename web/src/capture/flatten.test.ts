import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { flatSize, flatten, squareToQuad } from './flatten';
import { type Corners, blankImage, photoPoint, wholePhoto } from './raster';
import { paint, turnedRectangle } from './testImages';

const quad = (points: [number, number][]) => points.map(([x, y]) => photoPoint(x, y)) as unknown as Corners;

/** A photo whose colour says where it was taken: red grows with x, green with y, blue marks 40 px tiles. */
const chart = (width: number, height: number) =>
  paint(blankImage(width, height), (x, y) => [x % 256, y % 256, ((x / 40) ^ (y / 40)) & 1 ? 255 : 0]);

function pixel(image: { data: Uint8ClampedArray; width: number }, x: number, y: number) {
  const i = (y * image.width + x) * 4;
  return [...image.data.subarray(i, i + 4)];
}

describe('flattening', () => {
  it.each([
    [
      'an upright page is portrait',
      quad([
        [10, 10],
        [110, 12],
        [108, 150],
        [12, 148],
      ]),
      1240,
      1754,
    ],
    [
      'a page on its side is landscape',
      quad([
        [10, 10],
        [150, 12],
        [148, 110],
        [12, 108],
      ]),
      1754,
      1240,
    ],
    [
      'a square counts as portrait',
      quad([
        [0, 0],
        [100, 0],
        [100, 100],
        [0, 100],
      ]),
      1240,
      1754,
    ],
    [
      'a trapezium is judged by its mean edge lengths',
      quad([
        [40, 0],
        [60, 0],
        [100, 90],
        [0, 90],
      ]),
      1240,
      1754,
    ],
    ['a turned landscape page stays landscape', turnedRectangle(500, 500, 300, 200, 30), 1754, 1240],
  ])('A4 at 150 dpi: %s', (_name, corners, width, height) => {
    expect(flatSize(corners)).toEqual({ width, height });
  });

  it('reproduces an axis-aligned page: the whole photo of A4 size is left as it is', () => {
    const photo = chart(1240, 1754);
    const out = flatten(photo, wholePhoto(1240, 1754));
    expect([out.width, out.height]).toEqual([1240, 1754]);
    for (const [x, y] of [
      [0, 0],
      [17, 933],
      [620, 877],
      [1239, 1753],
      [1001, 12],
    ] as const) {
      expect(pixel(out, x, y), `(${x}, ${y})`).toEqual(pixel(photo, x, y));
    }
  });

  it('cuts out and enlarges a rectangle inside a larger photo', () => {
    // The page is the 620 × 877 block at (300, 200): each output pixel is half a photo pixel.
    const photo = chart(1400, 1200);
    const out = flatten(
      photo,
      quad([
        [300, 200],
        [920, 200],
        [920, 1077],
        [300, 1077],
      ]),
    );
    for (const [x, y] of [
      [0, 0],
      [401, 999],
      [1239, 1753],
      [800, 80],
    ] as const) {
      // The output pixel's centre lands between photo pixels; its colour is their blend.
      const sx = 300 + (x + 0.5) / 2 - 0.5;
      const sy = 200 + (y + 0.5) / 2 - 0.5;
      const [r, g, , a] = pixel(out, x, y);
      expect(Math.abs(r! - (sx % 256)), `red at (${x}, ${y})`).toBeLessThanOrEqual(0.5);
      expect(Math.abs(g! - (sy % 256)), `green at (${x}, ${y})`).toBeLessThanOrEqual(0.5);
      expect(a).toBe(255);
    }
  });

  it('follows the projective map of a steep perspective, also where the page runs off the photo', () => {
    // The chart's red and green grow by one per pixel, so a sample a fraction of a pixel off its
    // place shows in its colour (away from where they wrap from 255 to 0). The far edge is less
    // than half as wide as the near one, and the near corners lie outside the photo, where
    // samples are clamped to its edge.
    const photo = chart(1800, 2000);
    const corners = quad([
      [700, 100],
      [1200, 120],
      [1900, 2100],
      [-60, 1950],
    ]);
    const out = flatten(photo, corners);
    const { a, b, c, d, e, f, g, h } = squareToQuad(corners);
    const clamp = (v: number, max: number) => Math.min(Math.max(v, 0), max);
    for (let y = 5; y < out.height; y += 97) {
      for (let x = 3; x < out.width; x += 89) {
        const u = (x + 0.5) / out.width;
        const v = (y + 0.5) / out.height;
        const w = g * u + h * v + 1;
        const sx = clamp((a * u + b * v + c) / w - 0.5, 1799);
        const sy = clamp((d * u + e * v + f) / w - 0.5, 1999);
        const [r, gr] = pixel(out, x, y);
        if (sx % 256 < 254) expect(Math.abs(r! - (sx % 256)), `red at (${x}, ${y})`).toBeLessThanOrEqual(0.55);
        if (sy % 256 < 254) expect(Math.abs(gr! - (sy % 256)), `green at (${x}, ${y})`).toBeLessThanOrEqual(0.55);
      }
    }
  });

  it('clamps samples at the photo’s edges', () => {
    const photo = paint(blankImage(4, 4), (x) => (x < 2 ? [0, 0, 0] : [200, 200, 200]));
    const out = flatten(
      photo,
      quad([
        [-50, -50],
        [54, -50],
        [54, 54],
        [-50, 54],
      ]),
    );
    expect(pixel(out, 0, 0)).toEqual([0, 0, 0, 255]);
    expect(pixel(out, 1239, 1753)).toEqual([200, 200, 200, 255]);
  });

  it('maps the unit square’s corners onto the page corners', () => {
    // One corner per quadrant of a 2400 px photo, so no three corners fall in a line.
    const corner = (x0: number, y0: number) =>
      fc.tuple(fc.integer({ min: x0, max: x0 + 1000 }), fc.integer({ min: y0, max: y0 + 1000 }));
    fc.assert(
      fc.property(fc.tuple(corner(0, 0), corner(1400, 0), corner(1400, 1400), corner(0, 1400)), (points) => {
        const corners = quad(points);
        const m = squareToQuad(corners);
        const map = (u: number, v: number) => {
          const w = m.g * u + m.h * v + 1;
          return [(m.a * u + m.b * v + m.c) / w, (m.d * u + m.e * v + m.f) / w];
        };
        [map(0, 0), map(1, 0), map(1, 1), map(0, 1)].forEach(([x, y], i) => {
          expect(x).toBeCloseTo(corners[i]!.x, 6);
          expect(y).toBeCloseTo(corners[i]!.y, 6);
        });
      }),
    );
  });
});
