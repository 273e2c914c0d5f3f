import { describe, expect, it } from 'vitest';
import {
  documentSubtitle,
  documentTitle,
  jobDocument,
  jobLabel,
  manualDuplexText,
  noPositionsWarning,
  numberText,
  pdfFileName,
} from './texts';

describe('print texts', () => {
  it.each([
    [2.5, '2.5'],
    [2.125, '2.13'],
    [3.1, '3.1'],
    [4, '4'],
    [null, '—'],
    [Number.NaN, '—'],
  ])('number %s reads %s', (n, text) => {
    expect(numberText(n)).toBe(text);
  });

  it.each([
    ['marks', 1, 'Marked Pages'],
    ['marks', 3, 'Marked Papers'],
    ['report', 1, 'Result'],
    ['report', 2, 'Results'],
    ['table', 0, 'Results'],
    ['insights', 0, 'Class Insights'],
  ] as const)('%s for %i pupils is titled %s', (document, n, title) => {
    expect(documentTitle(document, n)).toBe(title);
  });

  it.each([
    [{ document: 'insights', assessmentName: 'Fractions', label: 'S6 A', pupilNames: [] }, 'Fractions — S6 A'],
    [{ document: 'table', assessmentName: '', label: 'All 24', pupilNames: [] }, 'This assessment — All 24'],
    [{ document: 'marks', assessmentName: 'Fractions', pupilNames: ['Ann Lee'] }, 'Ann Lee'],
    [{ document: 'report', assessmentName: 'Fractions', pupilNames: ['A', 'B'] }, 'Fractions — 2 students'],
    [{ document: 'marks', assessmentName: null, pupilNames: [] }, 'This assessment — 0 students'],
  ] as const)('subtitle %#', (input, expected) => {
    expect(documentSubtitle({ ...input, pupilNames: [...input.pupilNames] })).toBe(expected);
  });

  it('names the job document within 60 characters', () => {
    expect(jobDocument('Results', 'Fractions')).toBe('Gradewise - Results - Fractions');
    const long = jobDocument('Marked Papers', `Term test ${'x'.repeat(60)}`);
    expect(long).toHaveLength(60);
    expect(jobDocument('Result', `Term test${' '.repeat(35)}tail`)).toBe('Gradewise - Result - Term test');
  });

  it.each([
    ['Results', 'Maths: Unit 1/2 — All 3', 'all', 'Results - Maths- Unit 1-2 — All 3.pdf'],
    ['Marked Papers', 'Test "A" <b>?*|', 'fronts', 'Marked Papers - Test -A- -b- - fronts.pdf'],
    ['Marked Pages', 'Ann', 'backs', 'Marked Pages - Ann - backs.pdf'],
  ] as const)('file name for %s / %s', (title, subtitle, side, expected) => {
    expect(pdfFileName(title, subtitle, side)).toBe(expected);
  });

  it.each([
    [
      2,
      1,
      1,
      'Prints the 2 fronts first. Flip the printed stack without changing its order, put it back, then press "Print backs" in the queue.',
    ],
    [
      1,
      1,
      3,
      'Prints the 1 front of all 3 students first. Flip the printed stack without changing its order, put it back, then press "Print backs" in the queue.',
    ],
    [2, 0, 2, 'Every page is a front, so it all prints in one go.'],
  ])('manual duplex with %i fronts, %i backs, %i pupils', (fronts, backs, pupils, expected) => {
    expect(manualDuplexText(fronts, backs, pupils)).toBe(expected);
  });

  it.each([
    [1, 1, 'This paper has no marker positions, so only the total prints.'],
    [2, 5, '2 of these papers have no marker positions — only their totals print.'],
  ])('warns of %i papers without positions among %i', (papers, picked, expected) => {
    expect(noPositionsWarning(papers, picked)).toBe(expected);
  });
});

describe('job labels', () => {
  const base = {
    document: 'marks',
    target: 'print',
    side: 'all',
    pages: 4,
    pupilNames: ['Ann', 'Bo'],
    severalCandidates: true,
    copies: 1,
    blackInk: false,
  } as const;
  it.each([
    [{}, '4 pages · 2 students'],
    [{ target: 'pdf', copies: 2, blackInk: true }, 'PDF · 4 pages · 2 students · 2 copies · black ink'],
    [{ target: 'dialog', pages: 1, pupilNames: ['Ann'] }, 'System dialog · 1 page'],
    [{ side: 'fronts', pages: 3 }, 'Fronts · 3 sheets · 2 students'],
    [{ side: 'backs', pages: 1, pupilNames: ['Ann'] }, 'Backs · 1 sheet · Ann'],
    [{ side: 'backs', pages: 1, pupilNames: ['Ann'], severalCandidates: false }, 'Backs · 1 sheet'],
    [{ document: 'report', pupilNames: ['Ann'], blackInk: true }, 'Result · Ann'],
    [{ document: 'report' }, 'Results · 2 students'],
    [{ document: 'table', copies: 3 }, 'Results table · 3 copies'],
    [{ document: 'insights', target: 'pdf' }, 'PDF · Class insights'],
    [{ document: 'insights', pupilNames: [] }, 'Class insights'],
    [{ document: 'table', target: 'pdf', pupilNames: [] }, 'PDF · Results table'],
    [{ document: 'report', pupilNames: ['Aline Uwase'] }, 'Result · Aline Uwase'],
    [{ document: 'report', pupilNames: Array(12).fill('A') }, 'Results · 12 students'],
    [{ pages: 1, pupilNames: ['Ann'] }, '1 page'],
    [{ pages: 14, pupilNames: ['A', 'B', 'C', 'D', 'E'] }, '14 pages · 5 students'],
    [
      { target: 'dialog', pages: 2, pupilNames: ['Ann'], copies: 3, blackInk: true },
      'System dialog · 2 pages · 3 copies · black ink',
    ],
    [{ document: 'table', blackInk: true }, 'Results table'],
    [{ pages: 2, pupilNames: ['Ann'], copies: 1 }, '2 pages'],
    [{ side: 'fronts', pages: 6, pupilNames: ['A', 'B', 'C'] }, 'Fronts · 6 sheets · 3 students'],
    [{ target: 'pdf', side: 'backs', pages: 1, pupilNames: ['Tom Okello'] }, 'PDF · Backs · 1 sheet · Tom Okello'],
    [
      { side: 'backs', pages: 2, pupilNames: ['Ann'], severalCandidates: false, copies: 2 },
      'Backs · 2 sheets · 2 copies',
    ],
  ] as const)('%j reads %s', (change, expected) => {
    expect(jobLabel({ ...base, ...change })).toBe(expected);
  });
});
