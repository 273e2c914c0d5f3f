import { describe, expect, it } from 'vitest';
import { type LabelFacts, entryLabel } from './labels';

const marks = (pages: number, students: number) => ({ kind: 'marks' as const, pages, students });
const plain: Omit<LabelFacts, 'content'> = { target: 'print', duplex: null, copies: 1, blackInk: false };

describe('entryLabel', () => {
  it.each<[string, LabelFacts, string]>([
    ['insights', { ...plain, content: { kind: 'insights' } }, 'Class insights'],
    ['table as PDF', { ...plain, target: 'pdf', content: { kind: 'table' } }, 'PDF · Results table'],
    ['one report', { ...plain, content: { kind: 'report', students: 1, name: 'Aline Uwase' } }, 'Result · Aline Uwase'],
    ['class reports', { ...plain, content: { kind: 'report', students: 12, name: 'Aline Uwase' } }, 'Results · 12 students'],
    ['one page', { ...plain, content: marks(1, 1) }, '1 page'],
    ['a class of marks', { ...plain, content: marks(14, 5) }, '14 pages · 5 students'],
    [
      'dialog, copies and black ink',
      { ...plain, target: 'dialog', copies: 3, blackInk: true, content: marks(2, 1) },
      'System dialog · 2 pages · 3 copies · black ink',
    ],
    ['black ink only for marks', { ...plain, blackInk: true, content: { kind: 'table' } }, 'Results table'],
    ['one copy is not counted', { ...plain, copies: 1, content: marks(2, 1) }, '2 pages'],
    [
      'fronts of a class',
      { ...plain, duplex: { side: 'fronts', sheets: 6, pupilName: null }, content: marks(11, 3) },
      'Fronts · 6 sheets · 3 students',
    ],
    [
      'backs of one pupil among several',
      { ...plain, target: 'pdf', duplex: { side: 'backs', sheets: 1, pupilName: 'Tom Okello' }, content: marks(2, 1) },
      'PDF · Backs · 1 sheet · Tom Okello',
    ],
    [
      'backs of the only candidate',
      { ...plain, copies: 2, duplex: { side: 'backs', sheets: 2, pupilName: null }, content: marks(4, 1) },
      'Backs · 2 sheets · 2 copies',
    ],
  ])('%s', (_, facts, label) => {
    expect(entryLabel(facts)).toBe(label);
  });
});
