import { describe, expect, it } from 'vitest';
import { detectionCopy, findPage, largestRegion, otsuThreshold } from './pageFinding';
import { type Corners, blankImage, photoPoint, shotSize, wholePhoto } from './raster';
import { paint, sheetPhoto, solid, turnedRectangle } from './testImages';

function expectNear(found: Corners, truth: Corners, tolerance: number) {
  found.forEach((p, i) => {
    const t = truth[i]!;
    expect(
      Math.hypot(p.x - t.x, p.y - t.y),
      `corner ${i}: found (${p.x}, ${p.y}), truth (${t.x}, ${t.y})`,
    ).toBeLessThanOrEqual(tolerance);
  });
}

describe('finding the page', () => {
  it.each([
    ['slightly turned', 8],
    ['turned the other way', -12],
    ['straight', 0],
  ])('finds the corners of a %s sheet within 2 px at full size', (_name, degrees) => {
    const truth = turnedRectangle(180, 135, 160, 215, degrees);
    expectNear(findPage(sheetPhoto(360, 270, truth)), truth, 2);
  });

  it('scales corners found on the small copy back to the photo', () => {
    // 1440 × 1080 is detected on a 360 × 270 copy: one copy pixel is 4 photo pixels, the limit of its precision.
    const truth = turnedRectangle(760, 520, 640, 860, 10);
    expectNear(findPage(sheetPhoto(1440, 1080, truth)), truth, 2 * 4);
  });

  it.each([
    ['a white photo (the region covers it all)', () => solid(400, 300, [250, 250, 250])],
    ['a dark photo with a small bright patch', () => sheetPhoto(360, 270, turnedRectangle(100, 100, 60, 80, 5))],
    [
      'a bright region covering more than 97 %',
      () => paint(blankImage(360, 270), (x, y) => (x < 3 && y < 20 ? [0, 0, 0] : [240, 240, 240])),
    ],
  ])('keeps the photo’s own corners for %s', (_name, photo) => {
    const image = photo();
    expect(findPage(image)).toEqual(wholePhoto(image.width, image.height));
  });

  it('takes the largest region when it covers just over 15 %', () => {
    // 360 × 270 = 97 200 px; a 121 × 121 square is 15.06 %, a 120 × 120 one 14.8 %.
    const square = (side: number) =>
      sheetPhoto(360, 270, [
        photoPoint(50, 50),
        photoPoint(50 + side, 50),
        photoPoint(50 + side, 50 + side),
        photoPoint(50, 50 + side),
      ]);
    expect(findPage(square(121))).not.toEqual(wholePhoto(360, 270));
    expect(findPage(square(120))).toEqual(wholePhoto(360, 270));
  });
});

describe('detection pieces', () => {
  const grey = (values: number[]) => Uint8Array.from(values);

  it.each([
    ['two values: the earliest of the equal splits', grey([40, 40, 40, 200, 200]), 40],
    ['one value: no split, the starting value', grey([90, 90, 90]), 127],
    ['three clusters: the split with most variance', grey([10, 10, 10, 10, 120, 130, 250, 250, 250, 250]), 130],
  ])('Otsu threshold, %s', (_name, values, expected) => {
    expect(otsuThreshold(values)).toBe(expected);
  });

  it('groups 4-connected pixels only: diagonal neighbours are separate regions', () => {
    // prettier-ignore
    const mask = Uint8Array.from([1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0]);
    const { region, size } = largestRegion(mask, 4);
    expect(size).toBe(4);
    expect([...region]).toEqual([1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  });

  it('grey weights and the 360 px copy', () => {
    const copy = detectionCopy(solid(720, 400, [200, 100, 50]));
    expect([copy.width, copy.height]).toEqual([360, 200]);
    expect(copy.grey[0]).toBe(Math.floor((299 * 200 + 587 * 100 + 114 * 50) / 1000));
  });

  it.each([
    [4032, 3024, { width: 2400, height: 1800 }],
    [3024, 4032, { width: 1800, height: 2400 }],
    [2400, 1000, { width: 2400, height: 1000 }],
    [640, 480, { width: 640, height: 480 }],
  ])('draws a %d × %d shot at most 2400 px on its longer side', (w, h, expected) => {
    expect(shotSize(w, h)).toEqual(expected);
  });
});
