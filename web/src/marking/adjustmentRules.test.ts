import { describe, expect, it } from 'vitest';
import { adjustmentBody, adjustmentChars, readAdjustment } from './adjustmentRules';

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
