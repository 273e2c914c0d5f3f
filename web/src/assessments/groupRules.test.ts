import { describe, expect, it } from 'vitest';
import { adjustmentBody, adjustmentChars, canTakeOut, groupLine, readAdjustment, splitCount } from './groupRules';

describe('work groups', () => {
  it.each([
    [0, 5, 'Group work · no groups yet', 'Make the groups, or let Auto form them as you scan'],
    [1, 1, 'Group work · 1 group', '1 student not in a group'],
    [3, 4, 'Group work · 3 groups', '4 students not in a group'],
    [2, 0, 'Group work · 2 groups', 'Everyone is in a group'],
  ])('%d groups, %d ungrouped', (groups, ungrouped, title, hint) => {
    expect(groupLine(groups, ungrouped)).toEqual({ title, hint });
  });

  it('splits into groups rounded up', () => {
    expect(splitCount(9, 4)).toBe(3);
    expect(splitCount(8, 4)).toBe(2);
    expect(splitCount(2, 12)).toBe(1);
  });

  it('keeps the last member of a group with a paper', () => {
    expect(canTakeOut(1, true)).toBe(false);
    expect(canTakeOut(2, true)).toBe(true);
    expect(canTakeOut(1, false)).toBe(true);
  });
});

describe('adjustments', () => {
  it.each([
    ['', { ok: true, adjustment: null }],
    ['0', { ok: true, adjustment: null }],
    ['2.5', { ok: true, adjustment: 2.5 }],
    ['-3', { ok: true, adjustment: -3 }],
    ['1000', { ok: true, adjustment: 1000 }],
    ['1001', { ok: false, error: 'Enter a number from -1000 to 1000.' }],
    ['--2', { ok: false, error: 'Enter a number from -1000 to 1000.' }],
    ['1.2.3', { ok: false, error: 'Enter a number from -1000 to 1000.' }],
  ])('%j reads as %j', (typed, read) => {
    expect(readAdjustment(typed)).toEqual(read);
  });

  it('drops other characters as typed', () => {
    expect(adjustmentChars('+2,5 pts')).toBe('25');
    expect(adjustmentChars('-1.5a')).toBe('-1.5');
  });

  it('sends no reason without an adjustment and a trimmed reason otherwise', () => {
    expect(adjustmentBody(null, 'absent')).toEqual({ adjustment: null, reason: null });
    expect(adjustmentBody(-2, '  absent ')).toEqual({ adjustment: -2, reason: 'absent' });
    expect(adjustmentBody(2, '  ')).toEqual({ adjustment: 2, reason: null });
  });
});
