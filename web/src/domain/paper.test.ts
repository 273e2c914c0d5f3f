import { describe, expect, it } from 'vitest';
import type { RowGroup } from './roster';
import {
  type PaperRecord,
  type QuestionRecord,
  adjustedCount,
  adjustedMark,
  adjustedText,
  adjustmentPreviewLine,
  adjustmentText,
  displayedScore,
  groupMark,
  memberMarks,
  resultCounts,
} from './paper';

const q = (earned: number, possible: number, ai: number | null = null): QuestionRecord => ({
  label: 'q',
  pointsEarned: earned,
  pointsPossible: possible,
  aiPointsEarned: ai,
});

const paper = (fields: Partial<PaperRecord>): PaperRecord => ({
  id: 'sub_1',
  assessmentId: 'asm_1',
  status: 'graded',
  updatedAt: '2026-01-01T00:00:00Z',
  ...fields,
});

describe('displayed score', () => {
  it.each([
    [
      'totals from the paper against the assessment maximum',
      paper({ totalEarned: 15, totalPossible: 20, questions: [q(1, 2)] }),
      30,
      { total: 15, max: 30, percent: 50, pass: true },
    ],
    [
      'the paper maximum without an assessment maximum',
      paper({ totalEarned: 7, totalPossible: 20 }),
      null,
      { total: 7, max: 20, percent: 35, pass: false },
    ],
    [
      'sums of the questions when the paper has no totals',
      paper({ questions: [q(2, 4), q(0.5, 4), q(0, 2)] }),
      null,
      { total: 2.5, max: 10, percent: 25, pass: false },
    ],
    [
      'a maximum of 0 gives 0 %',
      paper({ totalEarned: 0, questions: [q(0, 0)] }),
      null,
      { total: 0, max: 0, percent: 0, pass: false },
    ],
    [
      '49.5 % rounds to 50 and passes',
      paper({ totalEarned: 99, totalPossible: 200 }),
      null,
      { total: 99, max: 200, percent: 50, pass: true },
    ],
    [
      '49.4 % rounds to 49 and is below',
      paper({ totalEarned: 98.8, totalPossible: 200 }),
      null,
      { total: 98.8, max: 200, percent: 49, pass: false },
    ],
  ])('%s', (_name, p, max, expected) => {
    expect(displayedScore(p, max)).toEqual(expected);
  });
});

describe('question counts', () => {
  const questions = [q(2, 2), q(1, 2, 2), q(0, 2), q(3, 2), q(1, 0), q(-1, 2, 0), q(0.25, 1)];

  it('splits questions into correct, partial and missed', () => {
    // Over-full counts as correct; no possible points or no earned points counts as missed.
    expect(resultCounts(questions)).toEqual({ correct: 2, partial: 2, missed: 3 });
  });

  it('counts the questions whose AI mark was kept aside', () => {
    expect(adjustedCount(questions)).toBe(2);
    expect([adjustedText(1), adjustedText(3)]).toEqual(['1 question adjusted by you', '3 questions adjusted by you']);
  });
});

describe('work-group marks', () => {
  it.each([
    ['−3 on 2 stays at 0', 2, -3, 30, 0],
    ['+5 on 98 of 100 stops at 100', 98, 5, 100, 100],
    ['no maximum, no upper limit', 98, 5, null, 103],
    ['rounded to two decimals', 10.1, 0.205, 30, 10.31],
    ['no adjustment', 12.5, null, 30, 12.5],
  ])('%s', (_name, group, adjustment, max, expected) => {
    expect(adjustedMark(group, adjustment, max)).toBe(expected);
  });

  it.each([
    ['graded: the total', paper({ status: 'graded', totalEarned: 18, appliedMarks: null }), 18],
    ['applied: the applied marks', paper({ status: 'applied', totalEarned: 18, appliedMarks: 16 }), 16],
    ['applied without applied marks: the total', paper({ status: 'applied', totalEarned: 18, appliedMarks: null }), 18],
    ['still marking: none', paper({ status: 'grading', totalEarned: 18 }), null],
  ])('group mark when %s', (_name, p, expected) => {
    expect(groupMark(p, 30)).toBe(expected);
  });

  const group: RowGroup = {
    id: 'wg_1',
    name: 'Group 1',
    members: [
      { studentId: 'a', firstName: 'Bella', lastName: 'Irakoze', marks: 25 },
      { studentId: 'b', firstName: 'Cedric', lastName: 'Hakizimana', marks: null },
    ],
    info: {
      id: 'wg_1',
      name: 'Group 1',
      members: [
        {
          studentId: 'a',
          firstName: 'Bella',
          lastName: 'Irakoze',
          adjustment: 2,
          adjustmentReason: 'led the practical',
        },
        { studentId: 'b', firstName: 'Cedric', lastName: 'Hakizimana', adjustment: -30, adjustmentReason: '  ' },
      ],
    },
  };

  it('uses a member’s gradebook mark once applied, else the adjusted group mark', () => {
    const applied = memberMarks(group, paper({ status: 'applied', totalEarned: 20, appliedMarks: 20 }), 30);
    expect(applied.map((m) => [m.name, m.mark, m.adjustment, m.reason])).toEqual([
      ['Bella Irakoze', 25, 2, 'led the practical'],
      ['Cedric Hakizimana', 0, -30, null],
    ]);
    expect(memberMarks(group, paper({ status: 'graded', totalEarned: 20 }), 30).map((m) => m.mark)).toEqual([22, 0]);
    expect(memberMarks(group, null, 30).map((m) => m.mark)).toEqual([null, null]);
  });

  it.each([
    [20, 2, 30, '20 for the group + 2 = 22/30'],
    [2, -3, 30, '2 for the group − 3 = 0/30'],
    [0.1, 0.2, null, '0.1 for the group + 0.2 = 0.3/—'],
  ])('previews %d with %d out of %s', (g, a, max, text) => {
    expect(adjustmentPreviewLine(g, a, max)).toBe(text);
  });

  it('writes adjustments with their sign', () => {
    expect([adjustmentText(2), adjustmentText(-1.5), adjustmentText(0.125)]).toEqual(['+2', '-1.5', '+0.13']);
  });
});
