import { describe, expect, it } from 'vitest';
import {
  type PageSpot,
  type PaperLayout,
  type TotalStyle,
  defaultTotalStyle,
  keptPosition,
  parseTotalStyle,
  resolveStampPlace,
  resolveTotalStyle,
} from './totalStyle';

const spot = (page: number, x: number, y: number): PageSpot => ({ page, x, y });
const style = (over: Partial<TotalStyle> = {}): TotalStyle => ({ ...defaultTotalStyle, ...over });

describe('total style', () => {
  it.each<[string, unknown, TotalStyle | null]>([
    ['nothing stored', null, null],
    ['a plain word from an older client', 'corner', null],
    ['an empty object takes every default', {}, defaultTotalStyle],
    [
      'a full style',
      { look: 'box', shows: 'both', color: 'result', size: 'large', at: spot(2, 0.5, 0.5) },
      style({ look: 'box', shows: 'both', color: 'result', size: 'large', at: spot(2, 0.5, 0.5) }),
    ],
    ['an unknown look keeps the rest', { look: 'star', color: 'blue' }, style({ color: 'blue' })],
    ['a position without a page is dropped', { at: { x: 0.2, y: 0.3 } }, defaultTotalStyle],
  ])('reads %s', (_case, raw, expected) => {
    expect(parseTotalStyle(raw)).toEqual(expected);
  });

  it("prefers the assessment's style, then the paper's without its position, then the default", () => {
    const paper: PaperLayout = { totalStyle: { look: 'plain', at: spot(2, 0.1, 0.1) } };
    expect(resolveTotalStyle({ look: 'box' }, paper)).toEqual(style({ look: 'box' }));
    expect(resolveTotalStyle(null, paper)).toEqual(style({ look: 'plain' }));
    expect(resolveTotalStyle(undefined, {})).toEqual(defaultTotalStyle);
  });
});

describe('stamp place', () => {
  const layout = (over: PaperLayout = {}): PaperLayout => ({ total: null, totalSpot: spot(2, 0.7, 0.2), ...over });

  it.each<[string, TotalStyle, PaperLayout | null, number, { at: PageSpot; moved: boolean }]>([
    [
      "the style's position wins",
      style({ at: spot(1, 0.3, 0.4) }),
      layout({ total: spot(2, 0.5, 0.5) }),
      3,
      { at: spot(1, 0.3, 0.4), moved: true },
    ],
    [
      'the spot it was moved to on this paper',
      style(),
      layout({ total: spot(3, 0.5, 0.6) }),
      3,
      { at: spot(3, 0.5, 0.6), moved: true },
    ],
    [
      "a saved default spot means the paper's own spot",
      style(),
      layout({ total: spot(1, 0.86, 0.09) }),
      3,
      { at: spot(2, 0.7, 0.2), moved: false },
    ],
    [
      "a style at the default spot means the paper's own spot",
      style({ at: spot(1, 0.86, 0.09) }),
      layout({ total: spot(3, 0.5, 0.5) }),
      3,
      { at: spot(2, 0.7, 0.2), moved: false },
    ],
    [
      'a spot next to the default is a real move',
      style(),
      layout({ total: spot(1, 0.86, 0.0901) }),
      3,
      { at: spot(1, 0.86, 0.0901), moved: true },
    ],
    [
      'no spot of its own: the default spot',
      style(),
      { total: null, totalSpot: null },
      3,
      { at: spot(1, 0.86, 0.09), moved: false },
    ],
    ['no layout at all', style(), null, 1, { at: spot(1, 0.86, 0.09), moved: false }],
    [
      'a page beyond the paper goes to its last page',
      style({ at: spot(5, 0.2, 0.2) }),
      layout(),
      3,
      { at: spot(3, 0.2, 0.2), moved: true },
    ],
    [
      'a page before the first is the first',
      style(),
      layout({ total: spot(0, 0.5, 0.5) }),
      3,
      { at: spot(1, 0.5, 0.5), moved: true },
    ],
    [
      "the marker's own page beyond the paper too",
      style(),
      layout({ totalSpot: spot(4, 0.8, 0.1) }),
      2,
      { at: spot(2, 0.8, 0.1), moved: false },
    ],
  ])('%s', (_case, s, l, pages, expected) => {
    expect(resolveStampPlace(s, l, pages)).toEqual(expected);
  });

  it('keeps the position a style change saves where the stamp is now', () => {
    const moved = resolveStampPlace(style(), layout({ total: spot(2, 0.4, 0.4) }), 3);
    expect(keptPosition(style(), moved)).toEqual(spot(2, 0.4, 0.4));
    expect(keptPosition(style({ at: spot(1, 0.2, 0.2) }), moved)).toEqual(spot(1, 0.2, 0.2));
    expect(keptPosition(style(), resolveStampPlace(style(), layout(), 3))).toEqual(spot(1, 0.86, 0.09));
  });
});
