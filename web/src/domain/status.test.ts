import { describe, expect, it } from 'vitest';
import { statusPill } from './status';
import { type RowFields, testRow } from './testRows';

describe('status pill', () => {
  it.each<[string, RowFields, number | null, unknown]>([
    [
      'applied: the gradebook mark',
      { first: 'A', status: 'applied', applied: 30, gradebook: 28 },
      50,
      { kind: 'score', text: '28/50' },
    ],
    [
      'applied without gradebook mark: the applied marks',
      { first: 'A', status: 'applied', applied: 30.456 },
      50,
      { kind: 'score', text: '30.46/50' },
    ],
    [
      'a paper in any other state: its badge',
      { first: 'A', status: 'failed', gradebook: 3 },
      50,
      { kind: 'badge', status: 'failed', error: null },
    ],
    ['no paper, no mark', { first: 'A' }, 50, { kind: 'notMarked' }],
    ['no paper but a gradebook mark', { first: 'A', gradebook: 0 }, 20, { kind: 'score', text: '0/20' }],
    ['no maximum known', { first: 'A', gradebook: 7 }, null, { kind: 'score', text: '7/—' }],
  ])('%s', (_label, given, max, pill) => {
    expect(statusPill(testRow(given), max)).toEqual(pill);
  });
});
