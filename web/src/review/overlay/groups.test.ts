import { describe, expect, it } from 'vitest';
import { type GroupedQuestion, labelNumber, questionGroups } from './groups';

describe('question numbers', () => {
  it.each<[string, string | null]>([
    ['1', '1'],
    ['2b', '2'],
    ['12 (a)', '12'],
    ['Q3 (a)', '3'],
    ['q 4', '4'],
    ['Question 5c', '5'],
    ['QUESTION7', '7'],
    ['(c)', null],
    ['a1', null],
    ['Quest 2', null],
  ])('%s → %s', (label, number) => {
    expect(labelNumber(label)).toBe(number);
  });
});

describe('numbered question groups', () => {
  const q = (label: string, section: string | null = null, earned = 1, possible = 2): GroupedQuestion => ({
    label,
    section,
    pointsEarned: earned,
    pointsPossible: possible,
  });
  const summary = (qs: GroupedQuestion[]) =>
    questionGroups(qs).map((g) => [g.key, g.label, g.members, g.earned, g.possible]);

  it.each<[string, GroupedQuestion[], unknown[]]>([
    ['two parts make a group, a lone question none', [q('1a'), q('1b'), q('2')], [['#1', '1', [0, 1], 2, 4]]],
    ['an unnumbered part joins the question before it', [q('1a'), q('1b'), q('(c)')], [['#1', '1', [0, 1, 2], 3, 6]]],
    ['an unnumbered part in another section joins nothing', [q('1a', 'A'), q('(b)', 'B'), q('(c)', 'B')], []],
    [
      'an unnumbered part after an unnumbered one keeps the number',
      [q('3', 'A'), q('(a)', 'A'), q('(b)', 'A')],
      [['A#3', '3', [0, 1, 2], 3, 6]],
    ],
    [
      'the same number in two sections is two groups',
      [q('1a', 'A'), q('1b', 'A'), q('1a', 'B'), q('1b', 'B')],
      [
        ['A#1', '1', [0, 1], 2, 4],
        ['B#1', '1', [2, 3], 2, 4],
      ],
    ],
    [
      'sums are rounded to two decimals',
      [q('4a', null, 0.1, 0.1), q('4b', null, 0.2, 0.2)],
      [['#4', '4', [0, 1], 0.3, 0.3]],
    ],
    ['a paper of unnumbered questions has no groups', [q('(a)'), q('(b)')], []],
  ])('%s', (_case, qs, expected) => {
    expect(summary(qs)).toEqual(expected);
  });
});
