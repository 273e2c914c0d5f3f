import { describe, expect, it } from 'vitest';
import { type Group, groupsWithTemplate, groupsWithoutTemplate, openGroupKey, readiness, uploadJobs } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import type { Paper } from './segmentation';
import { type IdentifyResult, type PageRecord, emptySession } from './session';
import { answer, row } from './testSession';

/**
 * A stack written as one token per page: `-` unread, `?` read as nobody,
 * `x!` read as pupil x with a read name, `x~` confidently x with nothing
 * read, `x.` x at low confidence, `=x` given to x by the teacher.
 */
function stack(text: string): PageRecord[] {
  return text.split(' ').map((token, i): PageRecord => {
    const page: PageRecord = {
      id: `p${i + 1}`,
      source: `s${i + 1}`,
      url: `s${i + 1}`,
      identity: 'done',
      result: null,
      overrideStudentId: null,
    };
    const who = token.replace(/[!~.=]/g, '');
    if (token === '-') return { ...page, identity: 'pending' };
    if (token === '?') return { ...page, result: answer(null, { confidence: 0 }) };
    if (token.startsWith('=')) return { ...page, overrideStudentId: who };
    const result: IdentifyResult = token.endsWith('!')
      ? answer(who)
      : token.endsWith('~')
        ? answer(who, { extractedName: '  ', extractedCode: '' })
        : answer(who, { confidence: 0.5 });
    return { ...page, result };
  });
}

const brief = (groups: Group[]) =>
  groups.map((g) => `${g.key}:${g.pageIds.join(',')}${g.merged ? '+' : ''}${g.identifying ? '…' : ''}`);

describe('grouping without a template', () => {
  it.each([
    ['an unread first page forms an unassigned group of its own', '? a! ?', ['unassigned-p1:p1', 'a:p2,p3']],
    ['an unread page joins the pupil before it', 'a! ? ? b! ?', ['a:p1,p2,p3', 'b:p4,p5']],
    ['a low-confidence page joins the run before', 'a! b. c!', ['a:p1,p2', 'c:p3']],
    ['a sure match with no name or code read names nobody', 'a! b~ c!', ['a:p1,p2', 'c:p3']],
    ['the teacher’s name always starts a run', '? =b ?', ['unassigned-p1:p1', 'b:p2,p3']],
    ['runs of one pupil separated by others merge, in stack order', 'a! ? b! a! ?', ['a:p1,p2,p4,p5+', 'b:p3']],
    ['pages from the first unread page on are one identifying group', 'a! - b! ?', ['a:p1', 'identifying:p2,p3,p4…']],
    ['an empty stack has no groups', '', []],
  ])('%s', (_, text, expected) => {
    expect(brief(groupsWithoutTemplate(text ? stack(text) : []))).toEqual(expected);
  });

  it('a merged group carries the highest confidence of its runs', () => {
    const pages = stack('a. ? a! a!');
    pages[0] = { ...pages[0]!, result: answer('a', { confidence: 0.75 }) };
    pages[2] = { ...pages[2]!, result: answer('a', { confidence: 0.95 }) };
    const [group] = groupsWithoutTemplate(pages);
    expect(group).toMatchObject({ key: 'a', merged: true, confidence: 0.95, pageIds: ['p1', 'p2', 'p3', 'p4'] });
  });
});

describe('grouping with a template', () => {
  const paper: PaperTemplate = { pageCount: 2, template: [null, null] };
  const cuts = (...firsts: number[]): Paper[] =>
    firsts.map((first, i) => {
      const end = firsts[i + 1] ?? firsts[firsts.length - 1]! + 2;
      const pages = Array.from({ length: end - first }, (_, k) => first + k);
      return { first, end, firstPageFound: true, pages, positions: pages.map((_, k) => k), uncertain: false };
    });

  it.each([
    [
      'a sure answer names the paper even with nothing read',
      'a~ ? b! ?',
      2,
      [
        ['a', 0.9],
        ['b', 0.9],
      ],
    ],
    [
      'a low-confidence answer names nobody but is suggested',
      'a. ? b! ?',
      2,
      [
        [null, null],
        ['b', 0.9],
      ],
    ],
    [
      'the teacher’s name counts fully',
      '=c ? b! ?',
      2,
      [
        ['c', 1],
        ['b', 0.9],
      ],
    ],
  ] as const)('%s', (_, text, settled, expected) => {
    const groups = groupsWithTemplate(stack(text), paper, cuts(0, 2), settled, new Set());
    expect(groups.map((g) => [g.studentId, g.confidence])).toEqual(expected);
    if (expected[0][0] === null) expect(groups[0]!.paper!.suggestedStudentId).toBe('a');
  });

  it('flags every paper of a pupil named twice, and papers already sent', () => {
    const groups = groupsWithTemplate(stack('a! ? b! ? a! ?'), paper, cuts(0, 2, 4), 3, new Set(['b']));
    expect(groups.map((g) => [g.key, g.paper!.duplicate, g.paper!.alreadySent])).toEqual([
      ['paper-p1', true, false],
      ['paper-p3', false, true],
      ['paper-p5', true, false],
    ]);
  });

  it.each<[string, Partial<PageRecord>[], Partial<Paper>, string[]]>([
    ['pages in the order of their template positions', [{}, {}, {}], { pages: [0, 2, 1] }, ['p1', 'p3', 'p2']],
    [
      'stack order once the teacher has placed a page in the paper',
      [{}, { placed: true }, {}],
      { pages: [0, 2, 1] },
      ['p1', 'p2', 'p3'],
    ],
    ['set-aside pages left out', [{}, { setAsideCopy: true }, {}], { pages: [0, 1, 2] }, ['p1', 'p3']],
  ])('a paper lists its %s', (_, extra, cut, expected) => {
    const pages = stack('a! ? ?').map((p, i) => ({ ...p, ...extra[i] }));
    const [group] = groupsWithTemplate(pages, paper, [{ ...cuts(0)[0]!, end: 3, ...cut }], 1, new Set());
    expect(group!.pageIds).toEqual(expected);
  });

  it('a narrow cut is to be checked until the teacher’s own flags stand on both of its ends', () => {
    const narrow = (pages: PageRecord[]) =>
      groupsWithTemplate(
        pages,
        paper,
        cuts(0, 2, 4).map((c) => ({ ...c, uncertain: c.first === 2 })),
        3,
        new Set(),
      ).map((g) => g.paper!.uncertain);
    const pages = stack('a! ? b! ? c! ?');
    const flagged = (flags: Partial<PageRecord>[]) => pages.map((p, i) => ({ ...p, ...flags[i] }));
    expect(narrow(pages)).toEqual([false, true, false]);
    // Flags written by pinning are the segmentation's own, not the teacher's.
    const pinned: Partial<PageRecord> = { start: true, pinned: true };
    expect(narrow(flagged([{}, {}, pinned, {}, pinned]))).toEqual([false, true, false]);
    expect(narrow(flagged([{}, {}, { start: true }, {}, {}]))).toEqual([false, true, false]);
    expect(narrow(flagged([{}, {}, { start: true }, { start: false }, { start: true }]))).toEqual([
      false,
      false,
      false,
    ]);
  });

  it('unsettled papers and unread first pages are identifying', () => {
    const pages = stack('a! ? - ? b! ?');
    const groups = groupsWithTemplate(pages, paper, cuts(0, 2, 4), 2, new Set());
    expect(groups.map((g) => g.identifying)).toEqual([false, true, true]);
  });
});

describe('a group cover page', () => {
  // Page 2 is a cover listing a and b; the server names the first of them.
  const covered = (text: string) => {
    const pages = stack(text);
    pages[1] = { ...pages[1]!, result: answer('a', { proposedMembers: ['a', 'b'] }) };
    return pages;
  };
  const group = row('a', { name: 'Team', workGroupId: 'wg', memberIds: ['a', 'b'] });
  const loose = [row('a'), row('b'), row('c')];
  const twoPages: PaperTemplate = { pageCount: 2, template: [null, null] };
  const paperCuts: Paper[] = [
    { first: 0, end: 1, firstPageFound: true, pages: [0], positions: [0], uncertain: false },
    { first: 1, end: 3, firstPageFound: true, pages: [1, 2], positions: [0, 1], uncertain: false },
  ];

  it.each([
    ['pupils in no group: its pages are nobody’s, apart from the pupil before', loose, ['c:p1', 'unassigned-p2:p2,p3']],
    [
      'pupils spread over another group: still nobody’s',
      [row('a', { workGroupId: 'wg', memberIds: ['a', 'c'] }), row('b')],
      ['c:p1', 'unassigned-p2:p2,p3'],
    ],
    ['pupils who are one group: the group’s', [row('c'), group], ['c:p1', 'a:p2,p3']],
  ])('without a template, %s', (_, rows, expected) => {
    expect(brief(groupsWithoutTemplate(covered('c! ? ?'), rows))).toEqual(expected);
  });

  it.each([
    ['pupils in no group: nobody’s, and no pupil of them suggested', loose, null],
    ['pupils who are one group: the group’s', [row('c'), group], 'a'],
  ])('with a template, %s', (_, rows, expected) => {
    const [, cover] = groupsWithTemplate(covered('c! ? ?'), twoPages, paperCuts, 2, new Set(), rows);
    expect([cover!.studentId, cover!.paper!.suggestedStudentId]).toEqual([expected, null]);
  });

  it('the teacher’s choice of pupil stands on a cover page', () => {
    const pages = covered('c! ? ?');
    pages[1] = { ...pages[1]!, overrideStudentId: 'b' };
    expect(brief(groupsWithoutTemplate(pages, loose))).toEqual(['c:p1', 'b:p2,p3']);
    expect(groupsWithTemplate(pages, twoPages, paperCuts, 2, new Set(), loose)[1]!.studentId).toBe('b');
  });
});

describe('the open group', () => {
  const arrival = (ids: string[]) => new Map(ids.map((id, i) => [id, i]));
  it.each([
    ['nothing is open once every page is read and no scan runs', 'a! b!', false, null],
    ['the group of the newest read page is open while pages are being read', 'a! b! -', false, 'b'],
    ['in the background a running scan keeps the last group open', 'a! b!', true, 'b'],
  ])('%s', (_, text, scanning, expected) => {
    const pages = stack(text);
    const groups = groupsWithoutTemplate(pages);
    expect(
      openGroupKey(groups, { hasTemplate: false, scanning, complete: true, arrival: arrival(pages.map((p) => p.id)) }),
    ).toBe(expected);
  });

  it('with a template nothing is held open', () => {
    const groups = groupsWithoutTemplate(stack('a! -'));
    expect(openGroupKey(groups, { hasTemplate: true, scanning: true, complete: false, arrival: new Map() })).toBeNull();
  });
});

describe('readiness', () => {
  const group = (extra: Partial<Group> = {}): Group => ({
    key: 'a',
    studentId: 'a',
    pageIds: ['p1'],
    confidence: 1,
    merged: false,
    identifying: false,
    ...extra,
  });
  const session = { ...emptySession(), deselected: new Set(['d']), remark: new Set(['r']) };
  const paper = (extra: Partial<NonNullable<Group['paper']>> = {}) => ({
    paper: {
      expectedPages: 1,
      firstPageFound: true,
      duplicate: false,
      alreadySent: false,
      suggestedStudentId: null,
      teacherNamed: false,
      uncertain: false,
      twin: null,
      ...extra,
    },
  });
  it.each([
    ['reading', group({ identifying: true }), null],
    ['unassigned', group({ studentId: null }), null],
    ['unassigned', group(), null],
    ['duplicate', group(paper({ duplicate: true })), row('a')],
    ['checking', group({ pageIds: ['p1', 'p2'], ...paper() }), row('a')],
    ['checking', group({ pageIds: [], ...paper({ expectedPages: 1 }) }), row('a')],
    ['ready', group({ pageIds: ['p1', 'p2'], ...paper({ teacherNamed: true }) }), row('a')],
    ['deselected', group({ studentId: 'd' }), row('d')],
    ['grading', group(), row('a', { paper: { id: 's', status: 'waiting' } })],
    ['marked', group(), row('a', { paper: { id: 's', status: 'graded' } })],
    ['ready', group({ studentId: 'r' }), row('r', { paper: { id: 's', status: 'graded' } })],
    ['ready', group(), row('a', { paper: { id: 's', status: 'draft' } })],
  ] as const)('%s', (expected, g, r) => {
    expect(readiness(g, r, session)).toBe(expected);
  });
});

describe('upload jobs', () => {
  const template = (pages: number): Group['paper'] => ({
    expectedPages: pages,
    firstPageFound: true,
    duplicate: false,
    alreadySent: false,
    suggestedStudentId: null,
    teacherNamed: false,
    uncertain: false,
    twin: null,
  });
  const ctx = (
    groups: Group[],
    early: boolean,
    rows = [row('a', { paper: { id: 'old', status: 'draft', source: 'online' } })],
  ) => ({
    assessmentId: 'asm',
    session: {
      ...emptySession(),
      sent: [{ studentId: 'a', submissionId: 'sent-1', urls: [], pageIds: ['p0'], draft: true }],
    },
    groups,
    openKey: null,
    rows,
    busy: (id: string) => id === 'busy',
    early,
  });
  const g = (pageIds: string[], paper?: Group['paper']): Group => ({
    key: 'a',
    studentId: 'a',
    pageIds,
    confidence: 1,
    merged: false,
    identifying: false,
    ...(paper ? { paper } : {}),
  });

  it('a paper with the wrong page count goes up only once the teacher has given it to its pupil, and then only with Mark', () => {
    const short = [g(['p1'], template(2))];
    expect(uploadJobs(ctx(short, true))).toEqual([]);
    expect(uploadJobs(ctx(short, false))).toEqual([]);
    const named = [g(['p1'], { ...template(2)!, teacherNamed: true })];
    expect(uploadJobs(ctx(named, true))).toEqual([]);
    expect(uploadJobs(ctx(named, false)).map((j) => j.pageIds)).toEqual([['p1']]);
  });

  it('adds to the last sent paper unless the row holds a scanned paper; pages already sent are left out', () => {
    const [job] = uploadJobs(ctx([g(['p0', 'p1'])], false));
    expect(job).toMatchObject({ target: 'sent-1', pageIds: ['p1'], copy: 'copy-1' });
    const [onRow] = uploadJobs(
      ctx([g(['p1'])], false, [row('a', { paper: { id: 'scanned', status: 'draft', source: 'images' } })]),
    );
    expect(onRow!.target).toBe('scanned');
  });

  it('skips a group with a page already going up', () => {
    expect(uploadJobs(ctx([g(['p1', 'busy'])], false))).toEqual([]);
  });
});
