import { describe, expect, it } from 'vitest';
import {
  decodeFingerprint,
  encodeFingerprint,
  fingerprintFromGray,
  fingerprintFromPixels,
  fingerprintLength,
  gridColumns,
  halvingSteps,
  isBlankPage,
  measurePixels,
  similarity,
} from './fingerprint';
import { seededRandom } from '../lib/seededRandom';

/** A white page of the given size with black ink over the given fractions of it (x0, y0, x1, y1). */
function page(width: number, height: number, ink: [number, number, number, number][], paper = [255, 255, 255, 255]) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < rgba.length; i += 4) rgba.set(paper, i);
  for (const [x0, y0, x1, y1] of ink) {
    for (let y = Math.ceil(y0 * height); y < y1 * height; y++) {
      for (let x = Math.ceil(x0 * width); x < x1 * width; x++) rgba.set([0, 0, 0, 255], (y * width + x) * 4);
    }
  }
  return rgba;
}

const length = (v: ArrayLike<number>) => Math.sqrt(similarity(v, v));
const mean = (v: ArrayLike<number>) => Array.from(v).reduce((a, b) => a + b, 0) / v.length;

describe('fingerprint from grey values', () => {
  it.each([0, 815, 817, 24 * 35])('refuses %i values with the exact message', (n) => {
    expect(() => fingerprintFromGray(new Array(n).fill(128))).toThrow(`Expected 816 gray values, got ${n}`);
  });

  it('centres and normalises, ink counting high', () => {
    const gray = new Array(fingerprintLength).fill(240);
    gray[5 * gridColumns + 7] = 10;
    const fp = fingerprintFromGray(gray);
    expect(length(fp)).toBeCloseTo(1, 12);
    expect(mean(fp)).toBeCloseTo(0, 12);
    expect(fp.indexOf(Math.max(...fp))).toBe(5 * gridColumns + 7);
  });

  it('leaves a blank page at zero instead of dividing by a zero length', () => {
    const fp = fingerprintFromGray(new Array(fingerprintLength).fill(255));
    expect(Array.from(fp).every((v) => v === 0)).toBe(true);
  });
});

describe('halving', () => {
  it.each([
    ['an A4 scan at 300 dpi', 2480, 3508, ['1240x1754', '620x877', '310x438']],
    ['exactly twice the sample', 384, 544, ['192x272']],
    ['one side too narrow to halve', 383, 4000, []],
    ['already the sample size', 192, 272, []],
    ['smaller than the sample', 100, 100, []],
  ])('%s', (_name, width, height, steps) => {
    expect(halvingSteps(width, height).map((s) => `${s.width}x${s.height}`)).toEqual(steps);
  });
});

describe('fingerprint from pixels', () => {
  const layout: [number, number, number, number][] = [
    [0.1, 0.05, 0.6, 0.1],
    [0.1, 0.3, 0.9, 0.32],
    [0.5, 0.7, 0.8, 0.95],
  ];

  it('sees the same layout at any scan size', () => {
    const sample = fingerprintFromPixels(page(192, 272, layout), 192, 272);
    for (const [w, h] of [
      [1240, 1754],
      [800, 1100],
      [97, 130],
    ] as const) {
      expect(similarity(sample, fingerprintFromPixels(page(w, h, layout), w, h))).toBeGreaterThan(0.95);
    }
  });

  it('puts a cell of ink at its row-by-row index', () => {
    // Cell (row 10, column 3) is the pixels x 24..31, y 80..87 of the 192 x 272 sample.
    const fp = fingerprintFromPixels(page(192, 272, [[24 / 192, 80 / 272, 32 / 192, 88 / 272]]), 192, 272);
    expect(fp.indexOf(Math.max(...fp))).toBe(10 * gridColumns + 3);
    expect(length(fp)).toBeCloseTo(1, 9);
  });

  it('reads transparent pixels as white paper', () => {
    const opaque = fingerprintFromPixels(page(400, 560, layout), 400, 560);
    const transparent = fingerprintFromPixels(page(400, 560, layout, [0, 0, 0, 0]), 400, 560);
    expect(similarity(opaque, transparent)).toBeCloseTo(1, 9);
  });

  it('tells different layouts apart', () => {
    const a = fingerprintFromPixels(page(384, 544, layout), 384, 544);
    const b = fingerprintFromPixels(page(384, 544, [[0.1, 0.5, 0.4, 0.9]]), 384, 544);
    expect(similarity(a, b)).toBeLessThan(0.3);
  });
});

describe('stored form', () => {
  const bytes = (values: number[]) => 'v1:' + btoa(String.fromCharCode(...values.map((v) => v & 0xff)));

  it('round-trips a fingerprint to within the 8-bit steps', () => {
    const gray = Array.from({ length: fingerprintLength }, (_, i) => 128 + 100 * Math.sin(i / 7));
    const fp = fingerprintFromGray(gray);
    const stored = encodeFingerprint(fp);
    expect(stored.startsWith('v1:')).toBe(true);
    expect(atob(stored.slice(3))).toHaveLength(fingerprintLength);
    expect(similarity(fp, decodeFingerprint(stored)!)).toBeGreaterThan(0.9999);
  });

  it('reads bytes above 127 as negative', () => {
    const third = fingerprintLength / 3;
    const fp = decodeFingerprint(
      bytes([...new Array(third).fill(1), ...new Array(third).fill(0), ...new Array(third).fill(-1)]),
    )!;
    // Signed, the values are 1, 0, -1 with mean 0; read unsigned (255) the middle third would not be zero.
    expect(fp[0]).toBeCloseTo(1 / Math.sqrt(2 * third), 12);
    expect(fp[third]).toBeCloseTo(0, 12);
    expect(fp[2 * third]).toBeCloseTo(-1 / Math.sqrt(2 * third), 12);
  });

  it.each([
    ['no prefix', btoa('x'.repeat(fingerprintLength))],
    ['another version', 'v2:' + btoa('x'.repeat(fingerprintLength))],
    ['not base64', 'v1:@@not base64@@'],
    ['815 bytes', bytes(new Array(815).fill(3))],
    ['817 bytes', bytes(new Array(817).fill(3))],
    ['empty', 'v1:'],
    ['not a string', 42],
    ['missing', undefined],
  ])('gives null for %s', (_name, stored) => {
    expect(decodeFingerprint(stored)).toBeNull();
  });
});

describe('blank pages', () => {
  const width = 384;
  const height = 544;
  type Mark = (x: number, y: number) => number;
  /** A scanned sheet as grey levels: tinted paper, noise, then each mark darkening it by the given amount. */
  function scan(paperLevel: number, marks: Mark[], noise = 12) {
    const next = seededRandom(5);
    const rgba = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        let v = paperLevel + (next() - 0.5) * 2 * noise;
        for (const mark of marks) v -= mark(x / width, y / height);
        rgba.set([v, v, v * 0.96, 255], (y * width + x) * 4);
      }
    }
    return rgba;
  }
  const box =
    (x0: number, y0: number, x1: number, y1: number, depth: number): Mark =>
    (x, y) =>
      x >= x0 && x < x1 && y >= y0 && y < y1 ? depth : 0;
  // A dark band along the left edge, as a lid left open casts it.
  const edgeShadow: Mark = (x) => (x < 0.03 ? 160 : 0);
  // The print of the back seen through the sheet: wide, faint and blurred.
  const showThrough: Mark = (x, y) => (Math.floor(y * 40) % 3 === 0 && x > 0.1 && x < 0.9 ? 18 : 0);
  const headerLine = box(0.1, 0.06, 0.6, 0.075, 150);
  const nameOnly = box(0.15, 0.12, 0.4, 0.135, 120);

  it.each([
    ['white paper', scan(250, []), true],
    ['tinted, noisy paper', scan(215, [], 20), true],
    ['paper with an edge shadow', scan(240, [edgeShadow]), true],
    ['a blank back with faint show-through', scan(235, [showThrough, edgeShadow]), true],
    ['a sheet with one printed header line', scan(240, [headerLine]), false],
    ['a tinted sheet with only a name written on it', scan(210, [nameOnly], 20), false],
    ['a printed page seen through heavy show-through', scan(235, [showThrough, headerLine]), false],
  ])('%s: blank is %s', (_name, rgba, blank) => {
    const { ink, fingerprint } = measurePixels(rgba, width, height);
    expect(isBlankPage(ink)).toBe(blank);
    expect(fingerprint).toEqual(fingerprintFromPixels(rgba, width, height));
  });

  it('counts a page without a measured ink (an older record) as not blank', () => {
    expect(isBlankPage(undefined)).toBe(false);
  });
});
