import { describe, expect, it } from 'vitest';
import { type Band, bandLabel, bandOf, legendLabel } from './bands';
import { pctNumber } from './text';

describe('score bands', () => {
  it.each<[number, number, Band]>([
    [80, 50, 'top'],
    [79.99, 50, 'good'],
    [65, 50, 'good'],
    [64.9, 50, 'pass'],
    [50, 50, 'pass'],
    [49.9, 50, 'below'],
    // A lower pass mark moves only the lowest band's edge: 45 % passes, in the band labelled 50–64 %.
    [45, 40, 'pass'],
    [39, 40, 'below'],
  ])('%s%% with a pass mark of %s is %s', (pct, pass, band) => {
    expect(bandOf(pct, pass)).toBe(band);
  });

  it('names the real pass mark only in the dot strip legend', () => {
    expect([bandLabel.below, legendLabel('below', 40), legendLabel('pass', 40)]).toEqual([
      'Below 50%',
      'Below 40%',
      '50–64%',
    ]);
  });
});

describe('numbers in the view', () => {
  it.each<[number, string]>([
    [66.666, '66.7'],
    [50, '50'],
    [12.04, '12'],
    [-0.01, '0'],
  ])('%s reads %s', (n, text) => {
    expect(pctNumber(n)).toBe(text);
  });
});
