import { describe, expect, it } from 'vitest';
import { readSnapshot, rolledValue, runningScore, sectionBreaks } from './live';
import { questionResult, scoreText } from './score';

const snapshot = readSnapshot({
  questions: [
    { label: '1a', section: 'A', pointsEarned: 2, pointsPossible: 3 },
    { label: 7, section: 'A', pointsEarned: 100, pointsPossible: 100 },
    { label: '1b', section: 'A', pointsEarned: 1.5, pointsPossible: 2 },
    { label: '2', section: 'B' },
  ],
});

describe('running score', () => {
  it('drops questions whose label is not a string', () => {
    expect(snapshot!.questions.map((q) => q.label)).toEqual(['1a', '1b', '2']);
  });

  it.each([
    ['no summary: the sum of the questions', snapshot, null, { earned: 3.5, max: 5, percent: 70 }],
    ['the assessment maximum wins', snapshot, 50, { earned: 3.5, max: 50, percent: 7 }],
    [
      'the summary when present',
      readSnapshot({ questions: [], summary: { totalEarned: 12, totalPossible: 40 } }),
      null,
      { earned: 12, max: 40, percent: 30 },
    ],
    [
      'a zero maximum reads 0%',
      readSnapshot({ questions: [{ label: 'x', pointsEarned: 0, pointsPossible: 0 }] }),
      null,
      { earned: 0, max: 0, percent: 0 },
    ],
    ['nothing yet', null, null, { earned: 0, max: 0, percent: 0 }],
  ])('%s', (_name, snap, max, expected) => {
    expect(runningScore(snap, max)).toEqual(expected);
  });
});

describe('presentation', () => {
  it('puts a heading where the section changes', () => {
    expect(sectionBreaks(snapshot!.questions)).toEqual(['A', null, 'B']);
  });

  it.each([
    [7.5, '7.5'],
    [12, '12'],
    [3.254, '3.25'],
    [null, '—'],
  ])('score text of %j is %j', (mark, shown) => {
    expect(scoreText(mark)).toBe(shown);
  });

  it.each([
    [0, 5, 'missed'],
    [3, 0, 'missed'],
    [5, 5, 'correct'],
    [6, 5, 'correct'],
    [2, 5, 'partial'],
    [-1, 2, 'missed'],
  ] as const)('%d of %d is %s', (earned, possible, result) => {
    expect(questionResult(earned, possible)).toBe(result);
  });

  it('rolls with an ease-out to the exact target', () => {
    expect(rolledValue(0, 10, 0)).toBe(0);
    expect(rolledValue(0, 10, 325)).toBeGreaterThan(5);
    expect(rolledValue(0, 10, 650)).toBe(10);
    expect(rolledValue(0, 10, 10_000)).toBe(10);
  });
});
