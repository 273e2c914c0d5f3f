import { describe, expect, it } from 'vitest';
import { rowDetail, statusPill, tabCounts, visibleRows } from './studentListRules';
import { type RowSpec, names, testRow } from './testRows';

const rows = [
  testRow({ first: 'Ann', last: 'Uwase', status: 'graded', earned: 30 }),
  testRow({ first: 'Eric', last: 'Habimana', status: 'applied', applied: 41, gradebook: 41 }),
  testRow({ first: 'Kevin', last: 'Manzi', gradebook: 12 }),
  testRow({ first: 'Divine', last: 'Ingabire', status: 'draft' }),
  testRow({ first: 'Team Kivu', group: ['Bella', 'Cedric'] }),
];

describe('tabs and search', () => {
  it('counts marked rows, gradebook-only marks included', () => {
    expect(tabCounts(rows)).toEqual({ all: 5, marked: 3, unmarked: 2 });
    expect(tabCounts([])).toEqual({ all: 0, marked: 0, unmarked: 0 });
  });

  it.each([
    [{ tab: 'marked', search: '' }, ['Eric Habimana', 'Kevin Manzi', 'Ann Uwase']],
    [{ tab: 'unmarked', search: '' }, ['Team Kivu', 'Divine Ingabire']],
    [{ tab: 'all', search: '  CEDRIC ' }, ['Team Kivu']],
    [{ tab: 'all', search: 's6 a' }, ['Team Kivu', 'Eric Habimana', 'Divine Ingabire', 'Kevin Manzi', 'Ann Uwase']],
    [{ tab: 'marked', search: 'divine' }, []],
  ] as const)('%o shows %o', (view, expected) => {
    expect(names(visibleRows(rows, { ...view, sort: 'name' }))).toEqual(expected);
  });
});

describe('status pill', () => {
  it.each<[string, RowSpec, number | null, unknown]>([
    ['applied: the gradebook mark', { first: 'A', status: 'applied', applied: 30, gradebook: 28 }, 50, { kind: 'score', text: '28/50' }],
    ['applied without gradebook mark: the applied marks', { first: 'A', status: 'applied', applied: 30.456 }, 50, { kind: 'score', text: '30.46/50' }],
    ['a paper in any other state: its badge', { first: 'A', status: 'failed', gradebook: 3 }, 50, { kind: 'badge', status: 'failed', error: null }],
    ['no paper, no mark', { first: 'A' }, 50, { kind: 'notMarked' }],
    ['no paper but a gradebook mark', { first: 'A', gradebook: 0 }, 20, { kind: 'score', text: '0/20' }],
    ['no maximum known', { first: 'A', gradebook: 7 }, null, { kind: 'score', text: '7/—' }],
  ])('%s', (_label, given, max, pill) => {
    expect(statusPill(testRow(given), max)).toEqual(pill);
  });
});

it('describes a row by its class and its members first names', () => {
  expect(rowDetail(rows[4]!)).toBe('S6 A · Bella, Cedric');
  expect(rowDetail(rows[0]!)).toBe('S6 A');
  expect(rowDetail({ ...rows[0]!, className: '' })).toBe('');
});
