import { describe, expect, it } from 'vitest';
import { missedGrid, notMarkedLine } from './missedGrid';
import { student, testInsights } from './testInsights';

const stats = testInsights({
  stats: {
    passPct: 50,
    students: [
      student('Cy', 80, [
        ['1', 2, 2],
        ['2', 1, 4],
      ]),
      student('Ann', 25, [['1', 0, 2]]),
    ],
    questions: [
      {
        key: '1',
        label: '1',
        questionText: 'Solve x',
        section: null,
        averagePct: 50,
        correct: 1,
        partial: 0,
        missed: 1,
        attempts: 2,
        pointsPossible: 2,
      },
      {
        key: '2',
        label: '2b',
        questionText: null,
        section: null,
        averagePct: 25,
        correct: 0,
        partial: 1,
        missed: 0,
        attempts: 1,
        pointsPossible: 4,
      },
    ],
    notMarked: [
      { firstName: 'Dee', lastName: 'Ray' },
      { firstName: 'Eli', lastName: null },
    ],
  },
}).stats;

describe('who missed what', () => {
  const grid = missedGrid(stats);

  it('heads a column per question, with its text in the tooltip', () => {
    expect(grid.columns).toEqual([
      { key: '1', label: '1', tooltip: '1 — Solve x' },
      { key: '2', label: '2b', tooltip: '2b' },
    ]);
  });

  it('lists the lowest score first, flags those below the pass mark, and leaves questions not on a paper empty', () => {
    expect(grid.rows.map((r) => [r.name, r.below, r.pctText, r.scoreText])).toEqual([
      ['Ann Test', true, '25%', '2.5/10'],
      ['Cy Test', false, '80%', '8/10'],
    ]);
    expect(grid.rows[0]!.cells).toEqual([
      { result: 'missed', opacity: 1, tooltip: 'Ann Test · 1: 0/2' },
      { result: null, tooltip: 'Ann Test · 2b: not on this paper' },
    ]);
  });

  it('darkens a partial square with the share of the marks earned', () => {
    expect(grid.rows[1]!.cells[1]).toEqual({
      result: 'partial',
      opacity: 0.45 + 0.55 * 0.25,
      tooltip: 'Cy Test · 2b: 1/4',
    });
  });

  it('names the pupils not marked under the printed table', () => {
    expect(notMarkedLine(stats)).toBe('Not marked yet: Dee Ray, Eli');
    expect(notMarkedLine({ ...stats, notMarked: [] })).toBeNull();
  });
});
