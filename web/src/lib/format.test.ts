import { describe, expect, it } from 'vitest';
import { age, counted, initials, roleLabel } from './format';

describe('initials', () => {
  it.each([
    ['Ada Lovelace', undefined, 'AL'],
    ['  ada   de   lovelace ', undefined, 'AL'],
    ['Ada', undefined, 'AD'],
    ['a', undefined, 'A'],
    ['', 'teacher@school.test', 'TE'],
    ['   ', '  x@y.z ', 'X@'],
    [null, null, '?'],
    ['', '', '?'],
    ['Émile Zola', undefined, 'ÉZ'],
  ])('(%j, %j) → %s', (name, fallback, expected) => {
    expect(initials(name, fallback)).toBe(expected);
  });
});

describe('role labels', () => {
  it.each([
    ['school_admin', 'School admin'],
    ['teacher', 'Teacher'],
    ['head_of_year_group', 'Head of year group'],
    ['', ''],
  ])('%s → %s', (role, label) => expect(roleLabel(role)).toBe(label));
});

describe('ages', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const min = 60_000;
  it.each([
    [0, 'just now'],
    [29_000, 'just now'],
    [31_000, '1 min ago'],
    [59 * min, '59 min ago'],
    [59.6 * min, '1 h ago'],
    [89 * min, '1 h ago'],
    [91 * min, '2 h ago'],
    [23 * 60 * min, '23 h ago'],
    [23.6 * 60 * min, '1 d ago'],
    [60 * 60 * min, '3 d ago'],
    [-5 * min, 'just now'],
  ])('%i ms → %s', (ms, text) => expect(age(ago(ms), now)).toBe(text));

  it.each([['not a date'], [''], [null], [undefined], [Number.NaN]])('an unreadable time %j is unknown, never NaN', (updatedAt) => {
    expect(age(updatedAt, now)).toBe('at an unknown time');
  });

  it('counts things', () => {
    expect([counted(1, 'class', 'classes'), counted(0, 'class', 'classes'), counted(2, 'class', 'classes')]).toEqual([
      '1 class',
      '0 classes',
      '2 classes',
    ]);
  });
});
