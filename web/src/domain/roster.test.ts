import { describe, expect, it } from 'vitest';
import type { WorkGroup } from './records';
import {
  type CopyData,
  type RosterPaper,
  type ScoreEntry,
  buildRows,
  rowMatchesPupil,
  rowName,
  rowSearchText,
} from './roster';

const entry = (studentId: string, firstName: string, marks: number | null = null): ScoreEntry => ({
  studentId,
  firstName,
  lastName: 'Doe',
  marks,
  comment: null,
});
const paper = (id: string, fields: Partial<RosterPaper>): RosterPaper => ({
  id,
  assessmentId: 'asm_1',
  status: 'draft',
  updatedAt: '2026-01-01T00:00:00Z',
  ...fields,
});
const group = (id: string, name: string, ids: string[]): WorkGroup => ({
  id,
  name,
  members: ids.map((studentId) => ({
    studentId,
    firstName: '',
    lastName: '',
    adjustment: null,
    adjustmentReason: null,
  })),
});

const entries = [entry('s1', 'Ann', 7), entry('s2', 'Ben', 5), entry('s3', 'Cat'), entry('s4', 'Dan')];

describe('individual work', () => {
  it('gives each pupil the first of their papers and their lane', () => {
    const copy: CopyData = {
      assessmentId: 'asm_1',
      className: 'S6 A',
      entries,
      submissions: [
        paper('p1', { studentId: 's3', status: 'grading' }),
        paper('p2', { studentId: 's3', status: 'draft' }),
      ],
    };
    const rows = buildRows(copy, 'individual');
    expect(rows.map((r) => [rowName(r), r.submission?.id ?? null, r.lane, r.marked])).toEqual([
      ['Ann Doe', null, 'unmarked', true],
      ['Ben Doe', null, 'unmarked', true],
      ['Cat Doe', 'p1', 'grading', false],
      ['Dan Doe', null, 'unmarked', false],
    ]);
    expect(rows[0]).toMatchObject({ assessmentId: 'asm_1', className: 'S6 A', workGroup: null });
  });
});

describe('group work', () => {
  const groups = [
    group('g1', 'Team A', ['s1', 's2']),
    group('g2', 'Team B', ['s3', 'gone']),
    group('g3', 'Ghosts', ['gone']),
  ];

  it('has one row per group with known members, then the pupils in no group', () => {
    const copy: CopyData = {
      assessmentId: 'asm_1',
      className: 'S5',
      entries,
      workGroups: groups,
      submissions: [
        paper('own', { studentId: 's4', workGroupId: 'g1', status: 'graded' }),
        paper('gp', { studentId: 's2', workGroupId: 'g1', status: 'graded' }),
        paper('dan', { studentId: 's4', status: 'draft' }),
      ],
    };
    const rows = buildRows(copy, 'group');
    expect(rows.map((r) => [rowName(r), r.submission?.id ?? null])).toEqual([
      ['Team A', 'own'],
      ['Team B', null],
      ['Dan Doe', 'dan'],
    ]);
    // Team B's missing member is left out; the Ghosts group has no row at all.
    expect(rows[1]!.workGroup!.members.map((m) => m.studentId)).toEqual(['s3']);
  });

  it.each([
    [
      'applied paper: its applied marks',
      paper('gp', { studentId: 's2', workGroupId: 'g1', status: 'applied', appliedMarks: 9 }),
      9,
      's2',
    ],
    [
      "everyone marked: the representative's mark",
      paper('gp', { studentId: 's2', workGroupId: 'g1', status: 'graded' }),
      5,
      's2',
    ],
    ['no paper: the first member stands for the group', null, 7, 's1'],
  ])('marks with %s', (_label, groupPaper, marks, representative) => {
    const copy: CopyData = {
      assessmentId: 'asm_1',
      className: 'S5',
      entries,
      workGroups: [group('g1', 'Team A', ['s1', 's2'])],
      submissions: groupPaper ? [groupPaper] : [],
    };
    const [first] = buildRows(copy, 'group');
    expect(first!.entry).toMatchObject({ studentId: representative, firstName: 'Team A', lastName: '', marks });
  });

  it('gives a group no mark until every member has one', () => {
    const copy: CopyData = {
      assessmentId: 'a',
      className: 'S5',
      entries,
      workGroups: [group('g', 'Pair', ['s1', 's3'])],
      submissions: [],
    };
    expect(buildRows(copy, 'group')[0]!.entry.marks).toBeNull();
    expect(buildRows(copy, 'group')[0]!.marked).toBe(false);
  });

  it('finds a group row by its members and searches their names', () => {
    const copy: CopyData = {
      assessmentId: 'a',
      className: 'S5 PCB',
      entries,
      workGroups: [group('g', 'Pair', ['s1', 's3'])],
      submissions: [],
    };
    const [pair] = buildRows(copy, 'group');
    expect(rowMatchesPupil(pair!, 's3')).toBe(true);
    expect(rowMatchesPupil(pair!, 's2')).toBe(false);
    expect(rowSearchText(pair!)).toBe('pair s5 pcb ann doe cat doe');
  });
});
