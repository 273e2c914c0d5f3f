import { describe, expect, it } from 'vitest';
import type { GroupReadiness, StackGroup, StackStage } from './model';
import {
  emptyText,
  markButtonLabel,
  pageCountSentence,
  restartCounts,
  restartText,
  setAsideText,
  statusLine,
} from './texts';

const group = (key: string, extra: Partial<StackGroup> = {}): StackGroup => ({
  key,
  studentId: null,
  pageIds: ['a'],
  confidence: null,
  merged: false,
  identifying: false,
  ...extra,
});

const flags = {
  expectedPages: 1,
  firstPageFound: true,
  duplicate: false,
  alreadySent: false,
  suggestedStudentId: null,
};

describe('the Mark button', () => {
  it.each([
    ['idle', 0, 'Mark'],
    ['idle', 1, 'Mark 1'],
    ['idle', 12, 'Mark 12'],
    ['uploading', 3, 'Uploading…'],
    ['starting', 3, 'Starting…'],
    ['keeping', 0, 'Keeping…'],
  ] as const)('%s with %i to mark reads %s', (phase, count, label) => {
    expect(markButtonLabel(phase, count)).toBe(label);
  });
});

describe('the page count', () => {
  it.each([
    [1, '1 page scanned.'],
    [40, '40 pages scanned.'],
  ])('%i pages', (n, start) => {
    expect(pageCountSentence(n).startsWith(start)).toBe(true);
    expect(pageCountSentence(n)).toContain("one nobody's name was read on goes to Unassigned papers");
  });

  it('says how the stack is cut when the assessment has a template', () => {
    expect(emptyText(4)).toMatch(/^Gradewise cuts the stack into 4-page papers,/);
    expect(emptyText(null)).toMatch(/^Pages are grouped by the name on each sheet\./);
  });
});

describe('the status line', () => {
  const ready = (key: string): [string, GroupReadiness] => [key, 'ready'];
  const base = { pages: 8, unstartedSent: 0 };
  type Case = [
    string,
    {
      stage: StackStage;
      template: boolean;
      groups: StackGroup[];
      states: [string, GroupReadiness][];
      pages?: number;
      unstartedSent?: number;
      held?: number;
    },
    { busy: boolean; text: string } | null,
  ];
  const cases: Case[] = [
    [
      'scanning without a template',
      { stage: 'scanning', template: false, groups: [], states: [] },
      { busy: true, text: 'Scanning…' },
    ],
    [
      'cutting counts the papers so far',
      { stage: 'cutting', template: true, groups: [group('p1')], states: [] },
      { busy: true, text: 'Cutting the stack · 1 paper so far' },
    ],
    [
      'a scan with a template is cutting too, and tells how many are selected',
      {
        stage: 'scanning',
        template: true,
        groups: [group('p1'), group('p2'), group('p3')],
        states: [ready('p1'), ready('p2')],
      },
      { busy: true, text: 'Cutting the stack · 3 papers so far · 2 selected' },
    ],
    [
      'reading without a template',
      { stage: 'reading', template: false, groups: [], states: [] },
      { busy: true, text: 'Identifying pages…' },
    ],
    [
      'reading with a template',
      { stage: 'reading', template: true, groups: [], states: [] },
      { busy: true, text: 'Reading names on first pages…' },
    ],
    [
      'one ready pupil',
      { stage: 'ready', template: true, groups: [group('p1')], states: [ready('p1')] },
      { busy: false, text: '1 student ready' },
    ],
    [
      'unassigned papers are counted in papers with a template and kept for later',
      {
        stage: 'ready',
        template: true,
        groups: [group('p1'), group('p2', { pageIds: ['a', 'b', 'c'] }), group('p3')],
        states: [ready('p1'), ['p2', 'unassigned'], ['p3', 'unassigned']],
      },
      { busy: false, text: '1 student ready · 2 papers unassigned — kept for later when you mark' },
    ],
    [
      'unassigned pages are counted in pages without a template',
      {
        stage: 'ready',
        template: false,
        groups: [group('u1', { pageIds: ['a', 'b', 'c'] })],
        states: [['u1', 'unassigned']],
      },
      { busy: false, text: '0 students ready · 3 pages unassigned' },
    ],
    [
      'duplicates and papers already sent need checking',
      {
        stage: 'ready',
        template: true,
        groups: [
          group('p1', {
            studentId: 's1',
            paper: {
              expectedPages: 4,
              firstPageFound: true,
              duplicate: true,
              alreadySent: false,
              suggestedStudentId: null,
            },
          }),
          group('p2', {
            studentId: 's1',
            paper: {
              expectedPages: 4,
              firstPageFound: true,
              duplicate: true,
              alreadySent: false,
              suggestedStudentId: null,
            },
          }),
          group('p3', {
            studentId: 's2',
            paper: {
              expectedPages: 4,
              firstPageFound: true,
              duplicate: false,
              alreadySent: true,
              suggestedStudentId: null,
            },
          }),
          group('p4', { studentId: 's3' }),
        ],
        states: [['p1', 'duplicate'], ['p2', 'duplicate'], ready('p3'), ready('p4')],
      },
      { busy: false, text: '2 students ready · 3 papers need checking' },
    ],
    [
      'a paper of the wrong length needs checking and is not ready',
      {
        stage: 'ready',
        template: true,
        groups: [group('p1', { studentId: 's1', pageIds: ['a'] }), group('p2', { studentId: 's2' })],
        states: [['p1', 'checking'], ready('p2')],
      },
      { busy: false, text: '1 student ready · 1 paper needs checking' },
    ],
    [
      'one paper needs checking',
      {
        stage: 'ready',
        template: true,
        groups: [
          group('p1', {
            studentId: 's2',
            paper: {
              expectedPages: 4,
              firstPageFound: true,
              duplicate: false,
              alreadySent: true,
              suggestedStudentId: null,
            },
          }),
        ],
        states: [ready('p1')],
      },
      { busy: false, text: '1 student ready · 1 paper needs checking' },
    ],
    [
      'copies of a paper scanned twice need checking, and narrow cuts are counted apart',
      {
        stage: 'ready',
        template: true,
        groups: [
          group('p1', { studentId: 's1', paper: { ...flags, twin: 'p2' } }),
          group('p2', { studentId: 's1', paper: { ...flags, twin: 'p1' } }),
          group('p3', { studentId: 's2', paper: { ...flags, uncertain: true } }),
          group('p4', { studentId: 's3', paper: { ...flags, uncertain: true } }),
        ],
        states: [['p1', 'copy'], ['p2', 'copy'], ready('p3'), ready('p4')],
      },
      { busy: false, text: '2 students ready · 2 papers need checking · 2 cuts to check' },
    ],
    [
      'the last paper held open for the next load',
      { stage: 'ready', template: true, groups: [group('p1', { studentId: 's1' })], states: [ready('p1')], held: 1 },
      { busy: false, text: '1 student ready · the last paper waits for the next load' },
    ],
    [
      'the last papers held open while the cut still rests on few pages',
      { stage: 'ready', template: true, groups: [group('p1'), group('p2')], states: [], held: 2 },
      { busy: false, text: '0 students ready · the last 2 papers wait for the next load' },
    ],
    [
      'no pages, one paper up',
      { stage: 'empty', template: true, groups: [], states: [], pages: 0, unstartedSent: 1 },
      { busy: false, text: '1 paper uploaded and ready to mark' },
    ],
    [
      'no pages, papers up',
      { stage: 'empty', template: true, groups: [], states: [], pages: 0, unstartedSent: 11 },
      { busy: false, text: '11 papers uploaded and ready to mark' },
    ],
    ['no pages and nothing sent', { stage: 'empty', template: true, groups: [], states: [], pages: 0 }, null],
  ];
  it.each(cases)('%s', (_, c, expected) => {
    const line = statusLine({ ...base, ...c, readiness: new Map(c.states) });
    expect(line).toEqual(expected);
  });
});

describe('the pages set aside', () => {
  it.each([
    [0, 0, null],
    [1, 0, '1 blank page set aside'],
    [12, 0, '12 blank pages set aside'],
    [0, 3, '3 pages of second scans set aside'],
    [2, 1, '2 blank pages and 1 page of a second scan set aside'],
  ])('%i blank and %i copies', (blank, copies, text) => {
    expect(setAsideText(blank, copies)).toBe(text);
  });
});

describe('the restart question', () => {
  it.each([
    [
      1,
      3,
      "The paper nobody's been given goes to Unassigned papers, to assign from any device. The other 3 pages not yet sent for marking leave this device. Papers already sent stay as they are.",
    ],
    [
      2,
      1,
      "The 2 papers nobody's been given go to Unassigned papers, to assign from any device. The other page not yet sent for marking leaves this device. Papers already sent stay as they are.",
    ],
    [0, 1, 'The page not yet sent for marking leaves this device. Papers already sent stay as they are.'],
    [0, 12, 'The 12 pages not yet sent for marking leave this device. Papers already sent stay as they are.'],
    [
      3,
      0,
      "The 3 papers nobody's been given go to Unassigned papers, to assign from any device. Papers already sent stay as they are.",
    ],
    [0, 0, 'Papers already sent stay as they are.'],
  ])('with %i papers to keep and %i other pages', (papers, otherPages, text) => {
    expect(restartText({ papers, otherPages })).toBe(text);
  });

  it('keeps unassigned and duplicate groups and counts every other page, read or not, as leaving', () => {
    const groups = [
      group('paper-a', { studentId: 'stu_a', pageIds: ['a1', 'a2'] }),
      group('paper-b', { pageIds: ['b1', 'b2', 'b3'] }),
      group('paper-c', {
        studentId: 'stu_c',
        pageIds: ['c1'],
        paper: {
          expectedPages: 2,
          firstPageFound: true,
          duplicate: true,
          alreadySent: false,
          suggestedStudentId: null,
        },
      }),
      group('paper-d', { identifying: true, pageIds: ['d1', 'd2'] }),
    ];
    const readiness = new Map<string, GroupReadiness>([
      ['paper-a', 'ready'],
      ['paper-b', 'unassigned'],
      ['paper-c', 'duplicate'],
      ['paper-d', 'reading'],
    ]);
    expect(restartCounts(groups, readiness, 8)).toEqual({ papers: 2, otherPages: 4 });
    // The last paper held open for another load is read and kept on starting again, not dropped.
    expect(restartCounts(groups, readiness, 8, 1)).toEqual({ papers: 3, otherPages: 2 });
  });
});
