import { describe, expect, it } from 'vitest';
import { type Duplex, type PageChoice, type Sheet, everyPage, parsePageRange, printPlan, rangeInput } from './pages';

describe('page range', () => {
  it.each([
    ['1-3, 5', 6, [1, 2, 3, 5]],
    ['5-3, 9, x', 6, [3, 4, 5]],
    ['4-9', 6, [4, 5, 6]],
    ['0-2', 6, [1, 2]],
    ['3,3, 2-3', 6, [2, 3]],
    ['1 - 2,  4 ', 6, [1, 2, 4]],
    ['', 6, []],
    ['x, 1-, -2, 1-2-3', 6, []],
    ['7', 6, []],
    ['0', 6, []],
  ])('%j on %i pages selects %j', (text, max, expected) => {
    expect(parsePageRange(text, max)).toEqual(expected);
  });

  it('only digits, commas, spaces and hyphens can be typed', () => {
    expect(rangeInput('1-3; 5a,b 7')).toBe('1-3 5, 7');
  });
});

/** "p.page" for a page, "p.-" for a blank; p counts papers from 0. */
const show = (sheets: readonly Sheet[]) => sheets.map((s) => `${s.paper}.${s.page ?? '-'}`);

describe('print plan', () => {
  const choice = (c: Partial<PageChoice>): PageChoice => ({ ...everyPage, ...c });

  it.each<[string, number[], Partial<PageChoice>, Duplex, string[], number | null]>([
    ['every page in tray order', [2, 1], {}, 'none', ['0.1', '0.2', '1.1'], null],
    ['odd in reverse', [4], { subset: 'odd', reverse: true }, 'none', ['0.3', '0.1'], null],
    ['even pages', [3], { subset: 'even' }, 'none', ['0.2'], null],
    ['range counts within each paper', [3, 1], { range: '2-3' }, 'none', ['0.2', '0.3'], null],
    ['reverse runs over all papers', [2, 2], { reverse: true }, 'none', ['1.2', '1.1', '0.2', '0.1'], null],
    ['manual duplex drops a last blank back', [3], {}, 'manual', ['0.1', '0.3', '0.2'], 2],
    ['manual duplex over two papers', [3, 2], {}, 'manual', ['0.1', '0.3', '1.1', '0.2', '0.-', '1.2'], 3],
    ['manual duplex ignores the page choice', [2], { range: '2', reverse: true }, 'manual', ['0.1', '0.2'], 1],
    ['manual duplex with single pages only', [1, 1], {}, 'manual', ['0.1', '1.1'], 2],
    ['swapped pairs', [3, 2], {}, 'swapped', ['0.2', '0.1', '0.-', '0.3', '1.2', '1.1'], null],
    ['swapped pairs with an unpaired last page', [2, 1], {}, 'swapped', ['0.2', '0.1', '1.1'], null],
  ])('%s', (_name, counts, c, duplex, expected, fronts) => {
    const plan = printPlan(counts, choice(c), duplex);
    expect(show(plan.sheets)).toEqual(expected);
    expect(plan.fronts).toBe(fronts);
  });
});
