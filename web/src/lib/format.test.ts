import { describe, expect, it } from 'vitest';
import { age, counted, dateLayout, dayAndMonth, initials, numericDate, readNumericDate, roleLabel } from './format';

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

  it.each([['not a date'], [''], [null], [undefined], [Number.NaN]])(
    'an unreadable time %j is unknown, never NaN',
    (updatedAt) => {
      expect(age(updatedAt, now)).toBe('at an unknown time');
    },
  );

  it('counts things', () => {
    expect([counted(1, 'class', 'classes'), counted(0, 'class', 'classes'), counted(2, 'class', 'classes')]).toEqual([
      '1 class',
      '0 classes',
      '2 classes',
    ]);
  });
});

describe("dates in the teacher's locale", () => {
  it.each([
    ['en-GB', '04/01/2027', 'DD/MM/YYYY', '4/1/2027'],
    ['en-US', '01/04/2027', 'MM/DD/YYYY', '1/4/2027'],
    ['de-DE', '04.01.2027', 'DD.MM.YYYY', '4.1.2027'],
    ['ja-JP', '2027/01/04', 'YYYY/MM/DD', '2027-1-4'],
    // Western digits and the Gregorian year even where the locale's own are others.
    ['ar-EG', '04\u200f/01\u200f/2027', 'DD\u200f/MM\u200f/YYYY', '4/1/2027'],
    ['th-TH', '04/01/2027', 'DD/MM/YYYY', ' 04 / 01 / 2027 '],
  ])('%s writes 4 January 2027 as %s (%s), and reads it back, also typed as %j', (locale, shown, pattern, typed) => {
    expect(numericDate('2027-01-04', locale)).toBe(shown);
    expect(dateLayout(locale).pattern).toBe(pattern);
    expect(readNumericDate(shown, locale)).toBe('2027-01-04');
    expect(readNumericDate(typed, locale)).toBe('2027-01-04');
  });

  it.each([
    ['', 'en-GB'],
    ['04/01', 'en-GB'],
    ['04/01/27', 'en-GB'],
    ['31/02/2027', 'en-GB'],
    ['13/01/2027', 'en-US'],
    ['04/13/2027', 'en-GB'],
    ['04/01/2027/1', 'en-GB'],
    ['next Monday', 'en-GB'],
    ['004/01/2027', 'en-GB'],
  ])('%j is no date in %s', (typed, locale) => {
    expect(readNumericDate(typed, locale)).toBeNull();
  });

  it.each([
    ['en-GB', '4 Jan'],
    ['en-US', 'Jan 4'],
  ])('%s shows the day and short month as %s', (locale, text) => {
    expect(dayAndMonth('2027-01-04', locale)).toBe(text);
  });

  it.each([['2027-02-30'], ['04/01/2027'], ['']])('%j shows as no date at all', (iso) => {
    expect(numericDate(iso, 'en-GB')).toBeNull();
    expect(dayAndMonth(iso, 'en-GB')).toBeNull();
  });
});
