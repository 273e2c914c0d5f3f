import { describe, expect, it } from 'vitest';
import type { RevisePatch } from './records';
import type { PaperRecord, QuestionRecord } from './paper';
import { reviewAvailable, revisedPaper, withKnownImages } from './revise';

const q = (label: string, earned: number, possible: number, extra: Partial<QuestionRecord> = {}): QuestionRecord => ({
  label,
  pointsEarned: earned,
  pointsPossible: possible,
  aiPointsEarned: null,
  feedback: '',
  ...extra,
});

/** Marks 1/2, 2/3 (the AI gave 3) and 1/1 on two pages; question 2's mark is drawn larger, and group 1's total was moved. */
const paper = (fields: Partial<PaperRecord> = {}): PaperRecord => ({
  id: 'sub_1',
  assessmentId: 'asm_1',
  status: 'graded',
  source: 'images',
  updatedAt: '2026-01-01T00:00:00Z',
  totalEarned: 4,
  questions: [
    q('1a', 1, 2, { marker: { page: 1, x: 0.8, y: 0.2 } }),
    q('1b', 2, 3, { aiPointsEarned: 3, marker: { page: 2, x: 0.8, y: 0.4 } }),
    q('2', 1, 1, { marker: { page: 1, x: 0.5, y: 0.5, scale: 1.5 } }),
  ],
  layout: { total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 }, groups: { '#1': { page: 1, x: 0.5, y: 0.5 } } },
  ...fields,
});

const points = (p: PaperRecord) => p.questions!.map((x) => [x.pointsEarned, x.aiPointsEarned ?? null]);

describe('a points change shown before the server answers', () => {
  it.each<[string, RevisePatch, (number | null)[][], number]>([
    [
      'keeps the AI mark aside',
      { questions: [{ index: 0, label: '1a', pointsEarned: 2 }] },
      [
        [2, 1],
        [2, 3],
        [1, null],
      ],
      5,
    ],
    [
      'keeps the first AI mark over later changes',
      { questions: [{ index: 1, label: '1b', pointsEarned: 1 }] },
      [
        [1, null],
        [1, 3],
        [1, null],
      ],
      3,
    ],
    [
      'clears the AI mark when set back to it',
      { questions: [{ index: 1, label: '1b', pointsEarned: 3 }] },
      [
        [1, null],
        [3, null],
        [1, null],
      ],
      5,
    ],
    [
      'caps at the possible points and rounds to two decimals',
      {
        questions: [
          { index: 0, label: '1a', pointsEarned: 1.23456 },
          { index: 2, label: '2', pointsEarned: 7 },
        ],
      },
      [
        [1.23, 1],
        [2, 3],
        [1, null],
      ],
      4.23,
    ],
    [
      'rounds to two decimals, keeping the AI mark aside and moving the total',
      { questions: [{ index: 0, label: '1a', pointsEarned: 1.333 }] },
      [
        [1.33, 1],
        [2, 3],
        [1, null],
      ],
      4.33,
    ],
    [
      'stops at the possible points',
      { questions: [{ index: 1, label: '1b', pointsEarned: 9 }] },
      [
        [1, null],
        [3, null],
        [1, null],
      ],
      5,
    ],
    [
      'never goes below 0',
      { questions: [{ index: 0, label: '1a', pointsEarned: -1 }] },
      [
        [0, 1],
        [2, 3],
        [1, null],
      ],
      3,
    ],
    [
      'skips a change whose label no longer matches its index',
      { questions: [{ index: 0, label: '1b', pointsEarned: 0 }] },
      [
        [1, null],
        [2, 3],
        [1, null],
      ],
      4,
    ],
    [
      'skips a change past the end of the list',
      { questions: [{ index: 3, label: '3', pointsEarned: 0 }] },
      [
        [1, null],
        [2, 3],
        [1, null],
      ],
      4,
    ],
  ])('%s', (_case, change, expected, total) => {
    const next = revisedPaper(paper(), change);
    expect(points(next)).toEqual(expected);
    expect(next.totalEarned).toBe(total);
  });

  it('moves the gradebook mark of an applied paper with its total, and leaves a graded one without', () => {
    const change = { questions: [{ index: 0, label: '1a', pointsEarned: 0 }] };
    const applied = revisedPaper(paper({ status: 'applied', appliedMarks: 4 }), change);
    expect([applied.totalEarned, applied.appliedMarks]).toEqual([3, 3]);
    expect(revisedPaper(paper({ appliedMarks: null }), change).appliedMarks).toBeNull();
  });

  it('rounds the total of fractional marks to two decimals', () => {
    const p = paper({ questions: [q('1', 0.1, 1), q('2', 0.2, 1)] });
    expect(revisedPaper(p, { questions: [{ index: 0, label: '1', pointsEarned: 0.1 }] }).totalEarned).toBe(0.3);
  });

  it('leaves the paper it was given as it was, for the way back', () => {
    const before = paper();
    const copy = structuredClone(before);
    revisedPaper(before, {
      questions: [{ index: 0, label: '1a', pointsEarned: 0, feedback: 'x', marker: null }],
      groupMarkers: { '#1': null },
    });
    expect(before).toEqual(copy);
  });
});

describe('feedback, marks and group totals', () => {
  it.each<[string, RevisePatch, (p: PaperRecord) => unknown, unknown]>([
    [
      'feedback is replaced',
      { questions: [{ index: 0, label: '1a', feedback: 'Show the units.' }] },
      (p) => p.questions!.map((x) => x.feedback),
      ['Show the units.', '', ''],
    ],
    [
      'a moved mark keeps its size',
      { questions: [{ index: 2, label: '2', marker: { page: 2, x: 0.1, y: 0.3 } }] },
      (p) => p.questions![2]!.marker,
      { page: 2, x: 0.1, y: 0.3, scale: 1.5 },
    ],
    [
      'a moved mark sent without a size keeps its size',
      { questions: [{ index: 2, label: '2', marker: { page: 2, x: 0.1, y: 0.3, scale: null } }] },
      (p) => p.questions![2]!.marker,
      { page: 2, x: 0.1, y: 0.3, scale: 1.5 },
    ],
    [
      'a moved mark with its own size takes it',
      { questions: [{ index: 2, label: '2', marker: { page: 1, x: 0.1, y: 0.3, scale: 2 } }] },
      (p) => p.questions![2]!.marker,
      { page: 1, x: 0.1, y: 0.3, scale: 2 },
    ],
    [
      'null takes the mark off',
      { questions: [{ index: 1, label: '1b', marker: null }] },
      (p) => p.questions![1]!.marker,
      null,
    ],
    [
      'a mark whose label no longer matches stays',
      { questions: [{ index: 1, label: '2', marker: null }] },
      (p) => p.questions![1]!.marker,
      { page: 2, x: 0.8, y: 0.4 },
    ],
    [
      'a mark past the list changes nothing',
      { questions: [{ index: 5, label: '1a', marker: null }] },
      (p) => p.questions,
      paper().questions,
    ],
    [
      'a moved group total is kept by key',
      { questions: [], groupMarkers: { 'A#2': { page: 2, x: 0.3, y: 0.3 } } },
      (p) => Object.keys(p.layout!.groups!),
      ['#1', 'A#2'],
    ],
    [
      'null puts a group total back',
      { questions: [], groupMarkers: { '#1': null } },
      (p) => [p.layout!.groups, p.layout!.totalSpot],
      [{}, { page: 1, x: 0.86, y: 0.09 }],
    ],
  ])('%s', (_case, change, pick, expected) => {
    expect(pick(revisedPaper(paper(), change))).toEqual(expected);
  });

  it('takes several question changes at once, each on its own question', () => {
    const next = revisedPaper(paper(), {
      questions: [
        { index: 0, label: '1a', feedback: 'Show the units.' },
        { index: 2, label: '2', marker: { page: 2, x: 0.1, y: 0.2 } },
        { index: 1, label: '1b', marker: null },
      ],
    });
    expect(next.questions!.map((x) => [x.feedback, x.marker ?? null])).toEqual([
      ['Show the units.', { page: 1, x: 0.8, y: 0.2 }],
      ['', null],
      ['', { page: 2, x: 0.1, y: 0.2, scale: 1.5 }],
    ]);
  });

  it('stores moved group totals by key and takes a put-back one out', () => {
    const p = paper({
      layout: {
        total: null,
        totalSpot: { page: 1, x: 0.86, y: 0.09 },
        groups: { '#1': { page: 1, x: 0.9, y: 0.3 }, 'A#2': { page: 2, x: 0.5, y: 0.5 } },
      },
    });
    const next = revisedPaper(p, { questions: [], groupMarkers: { '#1': null, 'B#3': { page: 1, x: 0.2, y: 0.2 } } });
    expect(next.layout).toEqual({
      total: null,
      totalSpot: { page: 1, x: 0.86, y: 0.09 },
      groups: { 'A#2': { page: 2, x: 0.5, y: 0.5 }, 'B#3': { page: 1, x: 0.2, y: 0.2 } },
    });
    expect(
      revisedPaper(paper({ layout: null }), { questions: [], groupMarkers: { '#1': { page: 1, x: 0, y: 0 } } }).layout
        ?.groups,
    ).toEqual({ '#1': { page: 1, x: 0, y: 0 } });
  });
});

describe('the server’s answer', () => {
  it('keeps the display URL of every page already shown', () => {
    const local = paper({
      images: [
        { id: 'a', url: 'blob:a', order: 1 },
        { id: 'b', url: 'blob:b', order: 2 },
      ],
    });
    const server = paper({
      images: [
        { id: 'b', url: 'https://files/b?sig=2', order: 1 },
        { id: 'c', url: 'https://files/c', order: 2 },
      ],
    });
    expect(withKnownImages(server, local).images).toEqual([
      { id: 'b', url: 'blob:b', order: 1 },
      { id: 'c', url: 'https://files/c', order: 2 },
    ]);
  });
});

describe('when the review is offered', () => {
  it.each<[string, PaperRecord | null, boolean]>([
    ['a marked paper of page images', paper(), true],
    ['an applied one', paper({ status: 'applied' }), true],
    ['an online paper', paper({ source: 'online' }), false],
    ['a paper being marked', paper({ status: 'grading' }), false],
    ['a marked paper without questions', paper({ questions: [] }), false],
    ['no paper', null, false],
  ])('%s: %s', (_case, p, expected) => {
    expect(reviewAvailable(p)).toBe(expected);
  });
});
