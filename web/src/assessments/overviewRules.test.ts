import { describe, expect, it } from 'vitest';
import { classOverview, unassignedLine } from './overviewRules';
import { type RowFields, testRow } from '../domain/testRows';

const of = (...rows: RowFields[]) => classOverview(rows.map(testRow));

describe('class overview', () => {
  it('counts marked rows and shows a chip per kind of unmarked row, leaving out zeros', () => {
    const o = of(
      { first: 'A', status: 'graded' },
      { first: 'B', gradebook: 4 },
      { first: 'C', status: 'draft' },
      { first: 'D', status: 'draft' },
      { first: 'E', status: 'grading' },
      { first: 'F', status: 'failed' },
      { first: 'G', status: 'cancelled' },
      { first: 'H' },
      // A marked row with a failed paper needs no checking.
      { first: 'I', status: 'failed', gradebook: 9 },
    );
    expect([o.marked, o.total]).toEqual([3, 9]);
    expect(o.chips).toEqual(['2 ready to mark', '1 marking', '2 need checking', '1 with no pages yet']);
  });

  it('counts every queued row, even one the gradebook already has a mark for', () => {
    expect(of({ first: 'A', status: 'waiting' }, { first: 'B', status: 'waiting', gradebook: 3 }).chips).toEqual([
      '2 queued (AI at capacity)',
    ]);
  });

  it.each<[string, RowFields[], unknown]>([
    [
      'the first unmarked row by name that is not queued',
      [
        { first: 'Zed', last: 'A' },
        { first: 'Amy', last: 'B', status: 'waiting' },
        { first: 'Bo', last: 'C', status: 'failed' },
      ],
      'mark Zed',
    ],
    [
      'one queued paper',
      [
        { first: 'A', status: 'waiting' },
        { first: 'B', status: 'graded' },
      ],
      '1 paper is queued and will be marked once the AI service has capacity.',
    ],
    [
      'several queued papers',
      [
        { first: 'A', status: 'waiting' },
        { first: 'B', status: 'waiting' },
      ],
      '2 papers are queued and will be marked once the AI service has capacity.',
    ],
    [
      'everyone marked',
      [
        { first: 'A', status: 'applied' },
        { first: 'B', gradebook: 1 },
      ],
      'done',
    ],
    ['no rows at all', [], null],
  ])('next step: %s', (_label, rows, expected) => {
    const { next } = of(...rows);
    const shown =
      next === null
        ? null
        : next.kind === 'mark'
          ? `mark ${next.row.entry.firstName}`
          : next.kind === 'queued'
            ? next.text
            : next.kind;
    expect(shown).toBe(expected);
  });
});

describe('the way into Auto for unassigned papers', () => {
  it.each([
    [1, 'overview', '1 unassigned paper — say whose it is'],
    [3, 'overview', '3 unassigned papers — say whose they are'],
    [1, 'compact', '1 unassigned paper — assign it in Auto'],
    [12, 'compact', '12 unassigned papers — assign them in Auto'],
  ] as const)('%i on the %s', (n, where, text) => {
    expect(unassignedLine(n, where)).toBe(text);
  });
});
