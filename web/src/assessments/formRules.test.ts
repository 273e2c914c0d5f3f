import { describe, expect, it } from 'vitest';
import {
  type CreateValues,
  createBody,
  defaultTerm,
  digitsOnly,
  formErrors,
  guideError,
  nameError,
  outOfError,
  pagesFromText,
  sizeText,
  stepPages,
} from './formRules';

describe('out of', () => {
  it.each([
    ['12a', '12', null],
    ['0', '0', 'Use 1 to 1000.'],
    ['1001', '1001', 'Use 1 to 1000.'],
    ['1000', '1000', null],
    ['', '', 'Use 1 to 1000.'],
    ['1.5', '15', null],
  ])('typed %j keeps %j', (typed, kept, error) => {
    expect(digitsOnly(typed)).toBe(kept);
    expect(outOfError(digitsOnly(typed))).toBe(error);
  });
});

describe('pages per student', () => {
  it.each([
    ['55', 40],
    ['0', null],
    ['', null],
    ['7', 7],
    ['40', 40],
  ])('typed %j becomes %j', (typed, pages) => {
    expect(pagesFromText(typed)).toBe(pages);
  });

  it('steps within 1 to 40, stepping below 1 empties the field', () => {
    expect(stepPages(null, 1)).toBe(1);
    expect(stepPages(1, -1)).toBeNull();
    expect(stepPages(40, 1)).toBe(40);
  });
});

describe('default term', () => {
  const terms = [
    { id: 't1', startDate: '2026-01-05', endDate: '2026-03-27' },
    { id: 't2', startDate: '2026-04-20', endDate: '2026-07-10' },
    { id: 't3', startDate: '2026-09-07', endDate: '2026-12-04' },
  ];
  it.each([
    ['2026-05-01', 't2'],
    ['2026-04-10', 't1'],
    ['2026-08-01', 't2'],
    ['2025-12-01', 't1'],
    ['2026-12-04', 't3'],
  ])('on %s picks %s', (today, id) => {
    expect(defaultTerm(terms, today)?.id).toBe(id);
  });
});

describe('the other fields', () => {
  it('names are trimmed and counted in characters', () => {
    expect(nameError('   ')).toBe('Enter a name.');
    expect(nameError(' a '.padEnd(163, 'x'))).toBe('Keep the name to 160 characters or fewer.');
    expect(nameError('é'.repeat(160))).toBeNull();
  });

  it('marking guides must be a PDF or photo of at most 10 MB', () => {
    expect(guideError({ type: 'application/pdf', size: 10 * 1024 * 1024 })).toBeNull();
    expect(guideError({ type: 'text/plain', size: 10 })).toBe(
      'The marking guide must be a PDF or a JPG, PNG or WebP photo.',
    );
    expect(guideError({ type: 'image/png', size: 10 * 1024 * 1024 + 1 })).toBe(
      'The marking guide must be 10 MB or smaller.',
    );
  });

  it('sizes read in KB below 1 MB, else MB with one decimal', () => {
    expect(sizeText(10)).toBe('1 KB');
    expect(sizeText(300 * 1024)).toBe('300 KB');
    expect(sizeText(2.54 * 1024 * 1024)).toBe('2.5 MB');
  });

  it('collects every failing rule at once', () => {
    expect(formErrors({ name: '', outOf: '0', classIds: [], termId: null, notes: 'x'.repeat(4001) })).toEqual({
      name: 'Enter a name.',
      outOf: 'Use 1 to 1000.',
      classes: 'Pick at least one class.',
      term: 'Pick a term.',
      notes: 'Keep the instructions to 4000 characters or fewer.',
    });
    expect(formErrors({ name: 'Quiz', outOf: '20', classIds: Array(31).fill('c'), termId: 't', notes: '' })).toEqual({
      classes: 'Pick up to 30 classes.',
    });
  });
});

describe('the body of a new assessment', () => {
  const filled: CreateValues = {
    subjectId: 'sub_1',
    termId: 'trm_1',
    name: '  Fractions quiz ',
    outOf: '40',
    workMode: 'group',
    categoryKey: 'quiz',
    date: '2026-03-02',
    guide: { data: 'data:application/pdf;base64,JVBE', contentType: 'application/pdf', fileName: 'guide.pdf' },
    notes: '  Half marks for working. ',
    pages: 3,
  };

  it.each<[string, Partial<CreateValues>, Record<string, unknown>]>([
    [
      'every field filled',
      {},
      {
        subjectId: 'sub_1',
        termId: 'trm_1',
        name: 'Fractions quiz',
        maxScore: 40,
        workMode: 'group',
        categoryKey: 'quiz',
        administeredOn: '2026-03-02',
        markingGuide: {
          data: 'data:application/pdf;base64,JVBE',
          contentType: 'application/pdf',
          fileName: 'guide.pdf',
        },
        markingNotes: 'Half marks for working.',
        expectedPaper: { pageCount: 3 },
      },
    ],
    [
      'optional fields empty are left out',
      { categoryKey: null, date: '', guide: null, notes: '   ', pages: null, workMode: 'individual' },
      { subjectId: 'sub_1', termId: 'trm_1', name: 'Fractions quiz', maxScore: 40, workMode: 'individual' },
    ],
  ])('%s', (_name, change, body) => {
    expect(createBody({ ...filled, ...change })).toStrictEqual(body);
  });
});
