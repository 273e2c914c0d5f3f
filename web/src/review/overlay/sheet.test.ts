import { describe, expect, it } from 'vitest';
import { a4PrintSheet, a4Sheet, fitOnSheet, onSheet } from './sheet';
import { fraction } from './units';

const rounded = (r: object) =>
  Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Number((v as number).toFixed(2))]));

describe('a scanned page on an A4 sheet', () => {
  it.each<[string, { width: number; height: number } | null, object]>([
    ['an A4 scan fills the sheet', { width: 2100, height: 2970 }, { left: 0, top: 0, width: 210, height: 297 }],
    [
      'a wide photo is centred top to bottom',
      { width: 4000, height: 3000 },
      { left: 0, top: 69.75, width: 210, height: 157.5 },
    ],
    [
      'a narrow strip is centred side to side',
      { width: 1000, height: 2970 },
      { left: 55, top: 0, width: 100, height: 297 },
    ],
    ['an image that would not load counts as A4', null, { left: 0, top: 0, width: 210, height: 297 }],
    ['an image with no size counts as A4', { width: 0, height: 0 }, { left: 0, top: 0, width: 210, height: 297 }],
  ])('%s', (_case, image, expected) => {
    expect(rounded(fitOnSheet(image, a4Sheet))).toEqual(expected);
  });

  it('places marks inside the fitted rectangle, on the shortened print sheet too', () => {
    const rect = fitOnSheet({ width: 4000, height: 3000 }, a4Sheet);
    expect(rounded(onSheet(rect, fraction(0.5), fraction(1)))).toEqual({ x: 105, y: 227.25 });
    const printed = fitOnSheet({ width: 2100, height: 2970 }, a4PrintSheet);
    expect(rounded(printed)).toEqual({ left: 0.35, top: 0, width: 209.29, height: 296 });
  });
});
