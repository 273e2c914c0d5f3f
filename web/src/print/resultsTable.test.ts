import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { rowKey } from '../domain/roster';
import { type RowFields, testRow } from '../domain/testRows';
import {
  rowLines,
  statusWord,
  tableForOptions,
  tableLine,
  tablePageLines,
  tablePages,
  tableRows,
} from './resultsTable';

const row = (fields: RowFields, extra: { comment?: string; possible?: number } = {}) => {
  const r = testRow(fields);
  return {
    ...r,
    entry: { ...r.entry, comment: extra.comment ?? null },
    submission: r.submission && { ...r.submission, totalPossible: extra.possible ?? null },
  };
};

describe('results table', () => {
  it.each<[SubmissionStatus | null, number | null, string]>([
    [null, null, 'Not marked'],
    [null, 7, 'Recorded'],
    ['draft', null, 'Draft'],
    ['grading', null, 'Marking'],
    ['waiting', null, 'Queued (AI at capacity)'],
    ['graded', null, 'Marked'],
    ['applied', 7, 'Applied'],
    ['failed', null, 'Failed'],
    ['cancelled', null, 'Stopped'],
  ])('a row with paper %s and gradebook mark %s reads %s', (status, gradebook, word) => {
    expect(statusWord(row({ first: 'A', status, gradebook }))).toBe(word);
  });

  it.each([
    [
      'recorded and marked',
      { first: 'Ann', last: 'Lee', status: 'applied', gradebook: 7.5, earned: 7.456 },
      {},
      20,
      { student: 'Lee, Ann', score: '7.5 / 20', gradewise: '7.46 / 20' },
    ],
    [
      'marked without a maximum',
      { first: 'Ann', last: 'Lee', status: 'graded', earned: 3 },
      { possible: 5 },
      null,
      { score: '—', gradewise: '3 / 5' },
    ],
    [
      'nothing to divide by',
      { first: 'Ann', last: 'Lee', status: 'graded', earned: 3 },
      {},
      null,
      { gradewise: '3 / ?' },
    ],
    ['not yet marked', { first: 'Ann', last: 'Lee', status: 'grading', earned: 3 }, {}, 20, { gradewise: '—' }],
    [
      'with a comment',
      { first: 'Bo', status: null, gradebook: 2 },
      { comment: 'Well done' },
      10,
      { student: 'Bo', score: '2 / 10', comment: 'Well done' },
    ],
  ] as const)('%s', (_name, fields, extra, max, expected) => {
    expect(tableLine(row(fields as RowFields, extra), max)).toMatchObject(expected);
  });

  it('offers the selected pupils only when there are some, and sorts by last then first name', () => {
    const rows = [
      row({ first: 'Zed', last: 'Adams', status: 'graded' }),
      row({ first: 'Amy', last: 'Brown' }),
      row({ first: 'Al', last: 'Adams', status: 'applied' }),
    ];
    const picked = new Set([rowKey(rows[1]!), rowKey(rows[2]!)]);
    expect(tableForOptions(rows, null, rowKey).map((o) => o.label)).toEqual(['All 3', 'Marked 2']);
    expect(tableForOptions(rows, picked, rowKey).map((o) => o.label)).toEqual(['Selected 2', 'All 3', 'Marked 2']);
    const names = (chosen: 'all' | 'marked' | 'selected') =>
      tableRows(rows, chosen, picked, rowKey).map((r) => r.entry.firstName);
    expect(names('all')).toEqual(['Al', 'Zed', 'Amy']);
    expect(names('marked')).toEqual(['Al', 'Zed']);
    expect(names('selected')).toEqual(['Al', 'Amy']);
  });
});

describe('the results table cut into printed pages', () => {
  const { first, other } = tablePageLines;
  const sizes = (lines: number[]) => tablePages(lines, (n) => n).map((page) => page.length);
  it.each<[string, number[], number[]]>([
    ['no rows: one page, for the header row', [], [0]],
    ['a first page full', Array(first).fill(1), [first]],
    ['one row more goes onto a second page', Array(first + 1).fill(1), [first, 1]],
    ['a long class over three pages', Array(first + other + 3).fill(1), [first, other, 3]],
    [
      'a row of two lines that does not fit the room left moves on whole',
      [...Array(first - 1).fill(1), 2],
      [first - 1, 1],
    ],
    ['a row taller than a page gets one of its own', [first + 5, 1], [1, 1]],
  ])('%s', (_name, lines, expected) => {
    expect(sizes(lines)).toEqual(expected);
  });

  it('a comment takes as many lines as it wraps onto', () => {
    expect([rowLines(''), rowLines('Good.'), rowLines('x'.repeat(100))]).toEqual([1, 1, 3]);
  });
});
