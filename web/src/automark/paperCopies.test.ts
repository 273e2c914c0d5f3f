import { describe, expect, it } from 'vitest';
import type { Fingerprint } from './fingerprint';
import { sameSheets } from './paperCopies';
import { blankPage, pupilPage, testTemplate } from './testPrints';

const paper = testTemplate(3);
const sheets = (pupil: string, scan = 0, ink = 0.6, pages = [0, 1, 2]) =>
  pages.map((j) => pupilPage(j, pupil.charCodeAt(0), { scan, ink }));

describe('the same sheets scanned twice', () => {
  it.each<[string, Fingerprint[], Fingerprint[], boolean, boolean]>([
    ['one paper scanned again', sheets('a'), sheets('a', 1), false, true],
    ['two pupils’ papers', sheets('a'), sheets('b'), false, false],
    ['two pupils who barely wrote', sheets('a', 0, 0.02), sheets('b', 0, 0.02), false, false],
    ['blank sheets', [blankPage(1)], [blankPage(2)], false, false],
    ['a copy missing a page', sheets('a'), sheets('a', 1, 0.6, [0, 1]), false, false],
    ['a copy still being cut, as far as it goes', sheets('a'), sheets('a', 1, 0.6, [0, 1]), true, true],
    [
      'one page of the copy from another pupil',
      sheets('a'),
      [...sheets('a', 1, 0.6, [0, 1]), sheets('b')[2]!],
      false,
      false,
    ],
  ])('%s', (_, a, b, partial, same) => {
    expect(sameSheets(paper, a, b, partial)).toBe(same);
  });
});
