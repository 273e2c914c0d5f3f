import { describe, expect, it } from 'vitest';
import { rowKey } from '../domain/roster';
import { nextRow, recordedScore, sortRows } from './rosterOrder';
import { type RowFields, names, testRow } from '../domain/testRows';

describe('recorded score', () => {
  it.each<[string, RowFields, number | null]>([
    ['gradebook mark wins over the paper', { first: 'A', status: 'applied', gradebook: 12, applied: 30 }, 12],
    ['a gradebook mark of 0 is a score', { first: 'A', gradebook: 0 }, 0],
    ['applied paper without gradebook mark', { first: 'A', status: 'applied', applied: 30, earned: 28 }, 30],
    ['graded paper: its total', { first: 'A', status: 'graded', earned: 17.5 }, 17.5],
    ['graded total is not used once applied', { first: 'A', status: 'applied', earned: 17.5 }, null],
    ['a draft has none', { first: 'A', status: 'draft', earned: 9 }, null],
    ['no paper, no mark', { first: 'A' }, null],
  ])('%s', (_label, given, score) => {
    expect(recordedScore(testRow(given))).toBe(score);
  });
});

describe('sorting', () => {
  it('orders by last name, then first name, comparing numbers inside names by value', () => {
    const rows = [
      { first: 'Pupil', last: '10' },
      { first: 'Zoe', last: 'Adams' },
      { first: 'Pupil', last: '2' },
      { first: 'amy', last: 'adams' },
      { first: 'Group 10' },
      { first: 'Group 9' },
    ].map(testRow);
    expect(names(sortRows(rows, 'name'))).toEqual([
      'Group 9',
      'Group 10',
      'Pupil 2',
      'Pupil 10',
      'amy adams',
      'Zoe Adams',
    ]);
  });

  const scored = [
    testRow({ first: 'Nil', last: 'B' }),
    testRow({ first: 'Low', last: 'C', gradebook: 3 }),
    testRow({ first: 'High', last: 'D', status: 'graded', earned: 40 }),
    testRow({ first: 'Tie', last: 'Z', gradebook: 20 }),
    testRow({ first: 'Tie', last: 'A', status: 'applied', applied: 20 }),
    testRow({ first: 'Draft', last: 'A', status: 'draft' }),
  ];

  it.each([
    ['marksDown', ['High D', 'Tie A', 'Tie Z', 'Low C', 'Draft A', 'Nil B']],
    ['marksUp', ['Low C', 'Tie A', 'Tie Z', 'High D', 'Draft A', 'Nil B']],
  ] as const)('%s puts rows without a score last and breaks ties by name', (order, expected) => {
    expect(names(sortRows(scored, order))).toEqual(expected);
  });
});

describe('next pupil', () => {
  const rows = [
    testRow({ first: 'Cat', last: 'C', status: 'graded' }),
    testRow({ first: 'Ann', last: 'A', status: 'applied' }),
    testRow({ first: 'Dan', last: 'D', status: 'draft' }),
    testRow({ first: 'Bob', last: 'B', gradebook: 5 }),
    testRow({ first: 'Eve', last: 'E', status: 'graded' }),
  ];
  const key = (first: string) => rowKey(rows.find((r) => r.entry.firstName === first)!);

  it.each([
    ['skips marked rows to the first unmarked after the open one', 'Ann', 'Dan D'],
    ['takes the plain next row when none after is unmarked', 'Dan', 'Eve E'],
    ['has none after the last row', 'Eve', null],
    ['has none for a row that is not there', 'Nobody', null],
  ])('%s', (_label, open, expected) => {
    const found = nextRow(rows, open === 'Nobody' ? 'a:nobody' : key(open));
    expect(found ? names([found])[0] : null).toBe(expected);
  });
});
