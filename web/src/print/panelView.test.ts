import { describe, expect, it } from 'vitest';
import type { RosterRow } from '../domain/roster';
import { testRow } from '../domain/testRows';
import { type PanelChoices, type PanelInputs, initialChoices, panelView } from './panelView';
import { type PrintRequest, requestCandidates } from './request';

/** A graded paper of `pages` pages; `positions` false leaves its one question without a marker. */
function pupil(first: string, pages: number, positions = true): RosterRow {
  const row = testRow({ first, last: 'Lee', status: 'graded', earned: 3 });
  return {
    ...row,
    submission: {
      ...row.submission!,
      images: Array.from({ length: pages }, (_, i) => ({
        id: `${first}${i}`,
        url: `blob:${first}-${i + 1}`,
        order: i,
      })),
      questions: [
        { label: '1', pointsEarned: 3, pointsPossible: 5, marker: positions ? { page: 1, x: 0.5, y: 0.5 } : null },
      ],
    },
  } as RosterRow;
}

const ann = pupil('Ann', 3);
const ben = pupil('Ben', 2, false);
const unmarked = testRow({ first: 'Cy', last: 'Lee' });

const paper = (change: Partial<Extract<PrintRequest, { kind: 'paper' }>> = {}): PrintRequest => ({
  kind: 'paper',
  row: ann,
  roster: [ann],
  assessmentName: 'Physics',
  maxScore: 5,
  document: 'marks',
  ...change,
});
const klass = (change: Partial<Extract<PrintRequest, { kind: 'class' }>> = {}): PrintRequest => ({
  kind: 'class',
  rows: [ann, ben, unmarked],
  assessmentId: 'a',
  assessmentName: 'Physics',
  maxScore: 5,
  document: 'marks',
  ...change,
});

/** Every image's size is known unless a case says otherwise. */
function view(request: PrintRequest, change: Partial<PanelChoices> = {}, sizesKnown = true) {
  const candidates = requestCandidates(request);
  const choices = { ...initialChoices(request, candidates, []), ...change };
  const urls = candidates.flatMap((c) => c.submission?.images?.map((i) => i.url) ?? []);
  const inputs: PanelInputs = {
    request,
    candidates,
    ...choices,
    sizes: new Map(sizesKnown ? urls.map((u) => [u, null]) : []),
  };
  return panelView(inputs);
}

describe('what the panel opens with', () => {
  it.each<[string, PrintRequest, Partial<PanelChoices>]>([
    ['a paper: that paper, every page', paper(), { picked: ['Ann-Lee'], pageMode: 'all', rangeText: '' }],
    [
      "one page of a paper: that page's number",
      paper({ page: 2 }),
      { picked: ['Ann-Lee'], pageMode: 'range', rangeText: '2' },
    ],
    ['a class: every candidate', klass(), { picked: ['Ann-Lee', 'Ben-Lee'], tableFor: 'all' }],
    [
      'a class with pupils selected: the selected candidates',
      klass({ selected: new Set(['a:Ben-Lee']) }),
      { picked: ['Ben-Lee'] },
    ],
    [
      "a class's table with pupils selected: the selected first",
      klass({ document: 'table', selected: new Set(['a:Ben-Lee']) }),
      { picked: [], tableFor: 'selected' },
    ],
  ])('%s', (_, request, expected) => {
    expect(initialChoices(request, requestCandidates(request), [])).toMatchObject({
      subset: 'all',
      reverse: false,
      duplex: 'none',
      markerScale: 1,
      blackInk: false,
      copies: 1,
      ...expected,
    });
  });

  it('orders the picks by the stored tray order', () => {
    const request = klass();
    expect(initialChoices(request, requestCandidates(request), ['Ben-Lee', 'Ann-Lee']).picked).toEqual([
      'Ben-Lee',
      'Ann-Lee',
    ]);
  });
});

describe('what the preview shows instead of pages', () => {
  const insights: PrintRequest = { kind: 'insights', assessmentName: 'Physics', classLabel: 'S6 A', report: null };
  it.each<[string, PrintRequest, Partial<PanelChoices>, string | null]>([
    ['class marks without a marked paper', klass({ rows: [unmarked] }), {}, 'No student here has a marked paper yet.'],
    ['several candidates, none ticked', klass(), { picked: [] }, 'Tick the students to print.'],
    ['a page range that selects nothing', paper(), { pageMode: 'range', rangeText: '9' }, 'No pages match “9”.'],
    ['an empty page range', paper(), { pageMode: 'range', rangeText: '  ' }, 'No pages match “…”.'],
    [
      'odd pages of nothing but even pages',
      paper({ row: pupil('Ann', 2), roster: [pupil('Ann', 2)] }),
      { subset: 'even', picked: ['Ann-Lee'] },
      null,
    ],
    ['a table without rows', klass({ document: 'table', rows: [] }), {}, 'Nothing to print.'],
    ['a table with rows', klass({ document: 'table' }), {}, null],
    ['the insights', insights, {}, null],
    ['a report of one pupil', paper({ document: 'report' }), {}, null],
    ['a paper whose pupil is not picked', paper({ document: 'report' }), { picked: [] }, 'Nothing to print.'],
    ['class marks', klass(), {}, null],
  ])('%s', (_, request, change, expected) => {
    expect(view(request, change).empty).toBe(expected);
  });
});

describe('whether a print can be pressed', () => {
  it.each<
    [
      string,
      PrintRequest,
      Partial<PanelChoices>,
      boolean,
      { ready: boolean; printable: boolean; rangeInvalid: boolean },
    ]
  >([
    ['marks with every size known', paper(), {}, true, { ready: true, printable: true, rangeInvalid: false }],
    ['marks while sizes are being learnt', paper(), {}, false, { ready: false, printable: false, rangeInvalid: false }],
    [
      'a report does not wait for sizes',
      paper({ document: 'report' }),
      {},
      false,
      { ready: true, printable: true, rangeInvalid: false },
    ],
    [
      'a page range that selects nothing',
      paper(),
      { pageMode: 'range', rangeText: 'x' },
      true,
      { ready: true, printable: false, rangeInvalid: true },
    ],
    [
      'a page range of one page',
      paper(),
      { pageMode: 'range', rangeText: '2' },
      true,
      { ready: true, printable: true, rangeInvalid: false },
    ],
  ])('%s', (_, request, change, sizesKnown, expected) => {
    expect(view(request, change, sizesKnown)).toMatchObject(expected);
  });
});

describe('the plan and its counts', () => {
  it('plans every picked paper in tray order, with the page choice', () => {
    const v = view(klass(), { picked: ['Ben-Lee', 'Ann-Lee'], subset: 'odd', reverse: true });
    expect(v.plan).toEqual({
      sheets: [
        { paper: 1, page: 3 },
        { paper: 1, page: 1 },
        { paper: 0, page: 1 },
      ],
      fronts: null,
    });
    expect(v).toMatchObject({
      counts: [2, 3],
      allPages: 5,
      printedPages: 3,
      multiPage: true,
      noPositions: 1,
      pupilNames: ['Ben Lee', 'Ann Lee'],
    });
  });

  it('splits fronts from backs with manual duplex, counting blanks as sheets but not as pages', () => {
    const v = view(klass(), { duplex: 'manual' });
    expect(v.plan.fronts).toBe(3);
    expect(v.plan.sheets.map((s) => s.page)).toEqual([1, 3, 1, 2, null, 2]);
    expect(v.printedPages).toBe(5);
  });

  it('ignores the page choice while every paper has one page', () => {
    const one = pupil('Ann', 1);
    const v = view(paper({ row: one, roster: [one] }), { pageMode: 'range', rangeText: '9', duplex: 'manual' });
    expect(v).toMatchObject({
      multiPage: false,
      choice: { range: null, subset: 'all', reverse: false },
      plan: { fronts: null },
      empty: null,
    });
  });

  it('has no sheets for documents other than marks', () => {
    expect(view(klass({ document: 'report' }))).toMatchObject({
      plan: { sheets: [], fronts: null },
      images: [],
      counts: [],
    });
  });
});

describe('titles and the pupil list', () => {
  it.each<
    [
      string,
      PrintRequest,
      Partial<PanelChoices>,
      { title: string; subtitle: string; pickerShown: boolean; withoutPaper: number },
    ]
  >([
    ['one paper', paper(), {}, { title: 'Marked Pages', subtitle: 'Ann Lee', pickerShown: false, withoutPaper: 0 }],
    [
      'class marks',
      klass(),
      {},
      { title: 'Marked Papers', subtitle: 'Physics — 2 students', pickerShown: true, withoutPaper: 1 },
    ],
    [
      'class reports of one pupil',
      klass({ document: 'report' }),
      { picked: ['Ann-Lee'] },
      { title: 'Result', subtitle: 'Ann Lee', pickerShown: true, withoutPaper: 1 },
    ],
    [
      'the table for the marked',
      klass({ document: 'table' }),
      { tableFor: 'marked' },
      { title: 'Results', subtitle: 'Physics — Marked 2', pickerShown: false, withoutPaper: 3 },
    ],
  ])('%s', (_, request, change, expected) => {
    expect(view(request, change)).toMatchObject(expected);
  });
});
