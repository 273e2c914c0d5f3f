import { describe, expect, it } from 'vitest';
import { findings } from './analysisResult';
import { testInsights, testResult } from './testInsights';

const stats = testInsights({
  stats: {
    markedCount: 8,
    passPct: 50,
    questions: [
      {
        key: 'k1',
        label: '1',
        questionText: null,
        section: null,
        averagePct: 42,
        correct: 1,
        partial: 1,
        missed: 6,
        attempts: 8,
        pointsPossible: 2,
      },
      {
        key: 'k2',
        label: '2a',
        questionText: null,
        section: null,
        averagePct: 90,
        correct: 7,
        partial: 1,
        missed: 0,
        attempts: 8,
        pointsPossible: 3,
      },
    ],
  },
}).stats;

describe('the analysis findings', () => {
  const found = findings(
    testResult({
      themes: [
        {
          title: 'Finishing multi-step answers',
          studentIds: ['a', 'b'],
          questionKeys: ['k1', 'k2', 'gone'],
          explanation: 'Answers stop before the result.',
          example: 'v = u + at, and no value',
          recommendation: 'Box the final answer.',
        },
        { title: 'Units', studentIds: [], questionKeys: [], explanation: null, example: null, recommendation: ' ' },
      ],
      strengths: [{ title: 'Reading graphs', questionKeys: ['k2'], note: 'Most read the axes well.' }],
      nextSteps: ['Re-teach rearranging.', 'Practise units.'],
    }),
    stats,
  );

  it('numbers the themes with their share of the class and their questions', () => {
    const [first, second] = found.themes;
    expect(first).toMatchObject({
      number: 1,
      share: 0.25,
      countText: '2 of 8 students',
      recommendation: 'Try: Box the final answer.',
    });
    expect(first!.chips).toEqual([
      { key: 'k1', text: 'Q1', averageText: '42%', band: 'below' },
      { key: 'k2', text: 'Q2a', averageText: '90%', band: 'top' },
      { key: 'gone', text: 'Qgone', averageText: null, band: null },
    ]);
    expect(first!.printed).toEqual({
      title: '1. Finishing multi-step answers',
      facts: '2 of 8 students · Questions 1, 2a, gone',
      example: '“v = u + at, and no value”',
      recommendation: 'Try Box the final answer.',
    });
    expect(second!.printed).toEqual({
      title: '2. Units',
      facts: '0 of 8 students',
      example: null,
      recommendation: null,
    });
  });

  it('lists strengths and numbered next steps', () => {
    expect(found.strengths).toEqual([
      {
        title: 'Reading graphs',
        chips: [expect.objectContaining({ text: 'Q2a' })],
        note: 'Most read the axes well.',
        printedQuestions: 'Questions 2a',
      },
    ]);
    expect(found.noStrengths).toBeNull();
    expect(found.nextSteps).toEqual([
      { number: 1, text: 'Re-teach rearranging.' },
      { number: 2, text: 'Practise units.' },
    ]);
  });

  it('says so when nothing stood out', () => {
    expect(findings(testResult(), stats).noStrengths).toBe('No clear strengths stood out on this paper.');
  });
});
