import { describe, expect, it } from 'vitest';
import { questionRows, sectionRows } from './questionRows';
import { student, testInsights, testResult } from './testInsights';

const question = (key: string, averagePct: number, over: Record<string, unknown> = {}) => ({
  key,
  label: key,
  questionText: `Text of ${key}`,
  section: null,
  averagePct,
  correct: 2,
  partial: 1,
  missed: 1,
  attempts: 4,
  pointsPossible: 2.5,
  ...over,
});

const stats = testInsights({
  stats: {
    markedCount: 4,
    students: [student('Ann', 20), student('Bo', 30), student('Cy', 90)],
    questions: [
      question('1', 80, { section: 'Algebra' }),
      question('2', 40, { questionText: null }),
      question('3', 40, { questionText: '  ' }),
      question('4', 10, { attempts: 0, correct: 0, partial: 0, missed: 0 }),
    ],
    sections: [
      { name: 'Algebra', averagePct: 66.66, questionKeys: ['1', '2'] },
      { name: 'Geometry', averagePct: 30, questionKeys: ['3'] },
    ],
  },
}).stats;

const analysis = testResult({
  questions: [
    {
      key: '1',
      topic: 'Linear equations',
      commonMistake: 'Sign errors when moving terms',
      studentIds: ['stu_Ann', 'stu_Bo', 'stu_gone'],
    },
    { key: '2', topic: 'Fractions', commonMistake: 'Adding denominators', studentIds: ['stu_Cy'] },
    { key: '3', topic: ' ', commonMistake: null, studentIds: [] },
  ],
});

describe('question by question', () => {
  it('titles each question by its topic, else its text, else its label', () => {
    const rows = questionRows(stats, analysis, 'paper');
    expect(rows.map((r) => [r.title, r.text])).toEqual([
      ['Linear equations', 'Text of 1'],
      ['Fractions', null],
      ['Question 3', null],
      ['Text of 4', null],
    ]);
  });

  it('orders by paper or hardest first, keeping paper order among equals', () => {
    expect(questionRows(stats, null, 'paper').map((r) => r.key)).toEqual(['1', '2', '3', '4']);
    expect(questionRows(stats, null, 'hardest').map((r) => r.key)).toEqual(['4', '2', '3', '1']);
  });

  it('counts the results with the section and worth, and shares of the attempts', () => {
    const [first, , , none] = questionRows(stats, null, 'paper');
    expect(first).toMatchObject({
      averageText: '80%',
      band: 'top',
      shares: { correct: 0.5, partial: 0.25, missed: 0.25 },
      countsText: '2 correct · 1 partial · 1 missed · Algebra · worth 2.5',
      printedCounts: '2 · 1 · 1',
      worthText: 'worth 2.5',
    });
    expect(none!.shares).toEqual({ correct: 0, partial: 0, missed: 0 });
  });

  it('names the pupils who made the common mistake, leaving out those no longer marked', () => {
    const [first, second, third] = questionRows(stats, analysis, 'paper');
    expect(first!.mistake).toEqual({
      text: 'Common mistake: Sign errors when moving terms',
      countText: ' · 2 students',
      toggleLabel: 'Show the 2 students who made this mistake',
      pupils: [
        { studentId: 'stu_Ann', name: 'Ann Test' },
        { studentId: 'stu_Bo', name: 'Bo Test' },
      ],
      printed: 'Common mistake Sign errors when moving terms (2 students)',
    });
    expect(second!.mistake!.countText).toBe(' · 1 student');
    expect(third!.mistake).toBeNull();
  });
});

describe('by section', () => {
  it('gives each section its average and question count', () => {
    expect(sectionRows(stats).map((s) => [s.averageText, s.band, s.questionsText, s.printed])).toEqual([
      ['66.7%', 'good', '2 questions', 'Algebra 66.7%'],
      ['30%', 'below', '1 question', 'Geometry 30%'],
    ]);
  });
});
