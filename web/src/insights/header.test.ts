import { describe, expect, it } from 'vitest';
import { dialogDescription, printedHeader } from './header';
import { testInsights } from './testInsights';

describe('the insights header', () => {
  const today = new Date('2026-03-10T12:00:00Z');

  it.each<[string, string | null, string | null, string | null]>([
    ['class and subject', '10A', 'Physics', '10A · Physics'],
    ['one copy: subject only', null, 'Physics', 'Physics'],
    ['neither', null, null, null],
  ])('prints %s', (_case, className, subject, context) => {
    const insights = testInsights({ assessment: { name: 'Forces', subjectName: subject } });
    expect(printedHeader(insights, className, today, 'en-GB')).toEqual({
      title: 'Gradewise class insights',
      assessmentName: 'Forces',
      context,
      date: '10 March 2026',
    });
  });

  it('describes the dialog', () => {
    expect(dialogDescription('Forces')).toBe('Forces · How the class did, and who needs help.');
  });
});
