import { describe, expect, it } from 'vitest';
import type { UnassignedPaper } from '../api/types';
import { testRow } from '../domain/testRows';
import {
  assignedNotice,
  failedLookupsNotice,
  keptLabel,
  looksLikeLabel,
  pagesOf,
  readAsLabel,
  removeQuestion,
  reidentifyAllTooltip,
  suggestionFor,
  tallyNotice,
  unionOfCopies,
} from './rules';
import { kept } from './testPapers';

describe('the list of an assessment', () => {
  it.each<[string, (UnassignedPaper[] | undefined)[], string[]]>([
    ['no copy read yet', [undefined, undefined], []],
    [
      'two copies, merged in the order the papers were kept',
      [
        [kept('a1', { createdAt: '2026-03-02T10:00:00Z' }), kept('a2', { createdAt: '2026-03-02T12:00:00Z' })],
        [kept('b1', { assessmentId: 'copy_b', createdAt: '2026-03-02T11:00:00Z' })],
      ],
      ['a1', 'b1', 'a2'],
    ],
    ['papers kept at the same moment, by id', [[kept('z'), kept('m')], [kept('c')]], ['c', 'm', 'z']],
    ['one copy read, the other not yet', [undefined, [kept('b2'), kept('b1')]], ['b1', 'b2']],
    [
      'a paper both in a read answer and appended by its keep, once',
      [[kept('a1'), kept('a2'), kept('a2')]],
      ['a1', 'a2'],
    ],
  ])('%s', (_, lists, ids) => {
    expect(unionOfCopies(lists).map((p) => p.id)).toEqual(ids);
  });

  it('shows the pages in their order, whatever order they came in', () => {
    const paper = kept('p', { images: [3, 1, 2].map((order) => ({ id: `i${order}`, url: `u${order}`, order })) });
    expect(pagesOf(paper).map((i) => i.url)).toEqual(['u1', 'u2', 'u3']);
  });
});

describe('whom a paper looks like', () => {
  const ann = testRow({ first: 'Ann', last: 'Doe' });
  const team = testRow({ first: 'Team Newton', group: ['stu_cy', 'stu_di'] });
  const rows = [ann, team];

  it.each<[string, Partial<UnassignedPaper>, [string, string][], string | null]>([
    ['nobody without a guess or a look-up', {}, [], null],
    ['the guess it was kept with', { suggestedStudentId: ann.entry.studentId }, [], 'Ann Doe'],
    ['the last look-up before the guess', { suggestedStudentId: 'stu_cy' }, [['p', ann.entry.studentId]], 'Ann Doe'],
    ['a group member, as the group', {}, [['p', 'stu_di']], 'Team Newton'],
    ['nobody for a pupil who is not on the roster', { suggestedStudentId: 'stu_elsewhere' }, [], null],
    ['another paper’s look-up is not this one’s', {}, [['q', ann.entry.studentId]], null],
  ])('%s', (_, fields, found, name) => {
    const row = suggestionFor(kept('p', fields), new Map(found), rows);
    expect(row ? `${row.entry.firstName} ${row.entry.lastName}`.trim() : null).toBe(name);
  });

  it.each([
    ['with its class', 'S6 A', 'Looks like Ann Doe (S6 A)?'],
    ['without a class when it is not known', '', 'Looks like Ann Doe?'],
  ])('reads "Looks like" %s', (_, className, text) => {
    expect(looksLikeLabel({ ...ann, className })).toBe(text);
  });
});

describe('texts of a paper row', () => {
  it.each<[Partial<UnassignedPaper>, string | null]>([
    [{ readName: 'Patrick N', readCode: 'S6-14' }, 'Read as “Patrick N”'],
    [{ readName: null, readCode: 'S6-14' }, 'Read as “S6-14”'],
    [{ readName: '  ', readCode: 'S6-14' }, 'Read as “S6-14”'],
    [{ readName: null, readCode: null }, null],
  ])('read name and code %j: %s', (fields, text) => {
    expect(readAsLabel(kept('p', fields))).toBe(text);
  });

  it.each([
    ['en-GB', 'Kept 2 Mar'],
    ['en-US', 'Kept Mar 2'],
  ])('the day it was kept in %s', (locale, text) => {
    expect(keptLabel('2026-03-02T10:00:00Z', locale)).toBe(text);
  });

  it.each([
    [1, 'Remove this paper? Its page is deleted.'],
    [2, 'Remove this paper? Its pages are deleted.'],
  ])('the removal question for %i page(s)', (pages, text) => {
    expect(removeQuestion(pages)).toBe(text);
  });

  it.each([
    [1, "Read each paper's name again and mark the ones found"],
    [3, "Read each paper's name again against the students of all 3 classes and mark the ones found"],
  ])('the tooltip of Re-identify for %i class(es)', (copies, text) => {
    expect(reidentifyAllTooltip(copies)).toBe(text);
  });
});

describe('notices', () => {
  it.each([
    [{ kind: 'started' } as const, { kind: 'success', message: "Marking Ann Doe's paper." }],
    [
      { kind: 'startFailed', message: 'AI marking is at capacity.' } as const,
      { kind: 'error', message: "AI marking is at capacity. The pages were saved to the student's paper as a draft." },
    ],
    [
      { kind: 'startFailed', message: null } as const,
      { kind: 'error', message: "Couldn't start marking. The pages were saved to the student's paper as a draft." },
    ],
    [
      { kind: 'addedToMarked' } as const,
      { kind: 'info', message: "Added to Ann Doe's marked paper — re-mark it to include these pages." },
    ],
  ])('after assigning: %j', (outcome, notice) => {
    expect(assignedNotice(outcome, 'Ann Doe')).toEqual(notice);
  });

  it.each([
    [
      { found: 2, alreadyMarked: 1, nobody: 2, failed: 0 },
      {
        kind: 'success',
        message:
          '2 papers found and marking · 1 student already has a marked paper — see "Looks like…" · 2 papers still nobody\'s.',
      },
    ],
    [
      { found: 1, alreadyMarked: 0, nobody: 0, failed: 3 },
      { kind: 'success', message: '1 paper found and marking.' },
    ],
    [
      { found: 0, alreadyMarked: 2, nobody: 1, failed: 0 },
      {
        kind: 'info',
        message: '2 students already have a marked paper — see "Looks like…" · 1 paper still nobody\'s.',
      },
    ],
    [
      { found: 0, alreadyMarked: 0, nobody: 4, failed: 0 },
      { kind: 'info', message: "4 papers still nobody's." },
    ],
    [{ found: 0, alreadyMarked: 0, nobody: 0, failed: 2 }, null],
  ])('after re-identifying %j', (tally, notice) => {
    expect(tallyNotice(tally)).toEqual(notice);
  });

  it.each([
    [0, null, null],
    [1, null, { kind: 'error', message: "Couldn't read 1 paper. Check the connection and try again." }],
    [2, 'Name reading is down.', { kind: 'error', message: "Couldn't read 2 papers. Name reading is down." }],
  ])('%i failed look-ups with the message %s', (failed, message, notice) => {
    expect(failedLookupsNotice(failed, message)).toEqual(notice);
  });
});
