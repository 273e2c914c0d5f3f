import { describe, expect, it } from 'vitest';
import { rowDetail, tabCounts, visibleRows } from './studentListRules';
import { names, testRow } from '../domain/testRows';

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

it('describes a row by its class and its members first names', () => {
  expect(rowDetail(rows[4]!)).toBe('S6 A · Bella, Cedric');
  expect(rowDetail(rows[0]!)).toBe('S6 A');
  expect(rowDetail({ ...rows[0]!, className: '' })).toBe('');
});
