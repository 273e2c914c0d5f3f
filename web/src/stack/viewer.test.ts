import { describe, expect, it } from 'vitest';
import type { StackPage } from './model';
import { testGroup, testPage, testPaperFlags } from './testStack';
import { followPage, groupTitle, nameReadLine, neighbours, pageOffers, positionLine, walkOrder } from './viewer';

const group = testGroup;
const paper = (expectedPages: number) => testPaperFlags({ expectedPages });
const page = (extra: Partial<StackPage> = {}) => testPage('p', extra);
const read = (extractedName: string, extractedCode = '', confidence = 0.874) => ({
  studentId: 'stu_ann',
  confidence,
  extractedName,
  extractedCode,
});

const groups = [
  group('paper-a', ['a', 'b']),
  group('paper-c', ['c']),
  group('paper-d', ['d', 'e', 'f'], { paper: paper(4) }),
];
const walk = walkOrder(groups);
const ids = walk.map((s) => s.pageId);

describe('the walk through the stack', () => {
  it('goes group by group, each in its own order, and knows where every page sits', () => {
    expect(ids).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(walk.map((s) => [s.groupIndex, s.inGroup, s.position])).toEqual([
      [0, 0, 0],
      [0, 1, 1],
      [1, 0, 2],
      [2, 0, 3],
      [2, 1, 4],
      [2, 2, 5],
    ]);
  });

  it('follows a merged group in its order, not the scan order', () => {
    expect(walkOrder([group('stu_ann', ['a', 'c']), group('stu_ben', ['b'])]).map((s) => s.pageId)).toEqual([
      'a',
      'c',
      'b',
    ]);
  });

  it.each([
    ['a', null, 'b'],
    ['b', 'a', 'c'],
    ['f', 'e', null],
    ['gone', null, null],
  ])('around %s: previous %s, next %s', (at, previous, next) => {
    expect(neighbours(ids, at)).toEqual({ previous, next });
  });
});

describe('after a page leaves the stack', () => {
  it.each([
    ['a page still in the stack stays shown, wherever it moved', ['a', 'c', 'b', 'd', 'e', 'f'], 'b', 'b'],
    ['a removed page gives way to the next', ['a', 'b', 'd', 'e', 'f'], 'c', 'd'],
    ['the last page gives way to the one before', ['a', 'b', 'c', 'd', 'e'], 'f', 'e'],
    ['a paper that went up takes its pages along: the next one left is shown', ['a', 'b', 'f'], 'd', 'f'],
    ['the closing paper gone, the page before it is shown', ['a', 'b'], 'd', 'b'],
    ['nothing left closes the viewer', [], 'c', null],
    ['a page never seen closes the viewer', ['a', 'b'], 'x', null],
  ])('%s', (_, now, shown, expected) => {
    expect(followPage(ids, now, shown)).toBe(expected);
  });
});

describe('the side panel', () => {
  it.each([
    ['a pupil', group('k', ['a'], { studentId: 'stu_ann' }), 'Ann Doe', 'Ann Doe'],
    ['a pupil the roster does not know', group('k', ['a'], { studentId: 'stu_gone' }), null, 'Unknown student'],
    ['a paper whose name is being read', group('k', ['a'], { identifying: true }), null, 'Being read…'],
    [
      'a paper given to a pupil before it settled',
      group('k', ['a'], { studentId: 'stu_ann', identifying: true }),
      'Ann Doe',
      'Ann Doe',
    ],
    ['nobody', group('k', ['a']), null, 'Unassigned'],
  ])('heads %s', (_, g, name, title) => {
    expect(groupTitle(g, name)).toBe(title);
  });

  it.each([
    ['b', 'Page 2 of 2 · page 2 of 6 in the stack'],
    ['e', 'Page 2 of 3 (expected 4) · page 5 of 6 in the stack'],
  ])('places page %s', (id, line) => {
    expect(positionLine(walk.find((s) => s.pageId === id)!, 6)).toBe(line);
  });

  it('says nothing of expected pages when the paper has them all', () => {
    const [step] = walkOrder([group('paper-a', ['a', 'b'], { paper: paper(2) })]);
    expect(positionLine(step!, 2)).toBe('Page 1 of 2 · page 1 of 2 in the stack');
  });

  it.each([
    [
      'the name read on a first page',
      page({ result: read('  Ann Doe ') }),
      true,
      'Name read on this page: Ann Doe (87%)',
    ],
    [
      'the code when no name was read',
      page({ result: read(' ', 'S6-014', 0.5) }),
      true,
      'Name read on this page: S6-014 (50%)',
    ],
    ['nothing when neither was read', page({ result: read('', ' ') }), true, null],
    ['nothing on a page after the first', page({ result: read('Ann Doe') }), false, null],
    ['nothing before the reading is done', page({ identity: 'pending' }), true, null],
    ['nothing after a failed reading', page({ identity: 'failed' }), true, null],
  ])('shows %s', (_, p, first, line) => {
    expect(nameReadLine(p, first)).toBe(line);
  });
});

describe('the page actions', () => {
  const step = (id: string) => walk.find((s) => s.pageId === id)!;
  it.each([
    [
      'the first page of the stack',
      'a',
      true,
      { newPaperHere: false, joinBefore: false, startForLabel: 'A new paper for…' },
    ],
    [
      'a later page of a paper',
      'b',
      true,
      { newPaperHere: true, joinBefore: false, startForLabel: 'A new paper for…' },
    ],
    [
      'the first page of a later paper',
      'c',
      true,
      { newPaperHere: false, joinBefore: true, startForLabel: 'A new paper for…' },
    ],
    [
      'a later page without a template',
      'b',
      false,
      { newPaperHere: false, joinBefore: false, startForLabel: 'A new student starts here…' },
    ],
    [
      'a first page without a template',
      'c',
      false,
      { newPaperHere: false, joinBefore: false, startForLabel: 'A new student starts here…' },
    ],
  ])('on %s', (_, id, template, offers) => {
    expect(pageOffers(step(id), page(), template)).toEqual({ ...offers, readAgain: false });
  });

  it('offers to read the name again only after a failed reading', () => {
    expect(pageOffers(step('b'), page({ identity: 'failed' }), true).readAgain).toBe(true);
    expect(pageOffers(step('b'), page({ identity: 'pending' }), true).readAgain).toBe(false);
  });
});
