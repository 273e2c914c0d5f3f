import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { type RowFields, testRow } from '../domain/testRows';
import {
  candidates,
  inStoredOrder,
  parseTrayOrder,
  pupilId,
  refilledOrder,
  someClassComplete,
  trayOrderKey,
} from './candidates';

interface PupilFields extends RowFields {
  className?: string;
  assessmentId?: string;
  pages?: number;
}

function pupil(fields: PupilFields) {
  const row = testRow(fields);
  const pages = fields.pages ?? 1;
  return {
    ...row,
    className: fields.className ?? row.className,
    assessmentId: fields.assessmentId ?? row.assessmentId,
    submission: row.submission && {
      ...row.submission,
      images: Array.from({ length: pages }, (_, i) => ({ id: `i${i}`, url: `u${i}`, order: i })),
    },
  };
}

const marked = (first: string, last: string, className: string, status: SubmissionStatus = 'graded', pages = 1) =>
  pupil({ first, last, className, status, pages });

const ids = (rows: readonly { entry: { studentId: string } }[]) => rows.map((r) => r.entry.studentId);

describe('candidates', () => {
  const roster = [
    marked('Zoe', 'Adams', 'Class 10'),
    marked('Ann', 'Brown', 'Class 2'),
    marked('Ben', 'Adams', 'Class 2', 'applied'),
    marked('Al', 'Adams', 'Class 2'),
    marked('Cy', 'Page2', 'Class 2'),
    marked('Cy', 'Page10', 'Class 2'),
    marked('Nopages', 'Doe', 'Class 2', 'graded', 0),
    pupil({ first: 'Waiting', last: 'Doe', className: 'Class 2', status: 'waiting' }),
    pupil({ first: 'Nopaper', last: 'Doe', className: 'Class 2', gradebook: 5 }),
  ];

  it.each([
    ['marks', ['Al-Adams', 'Ben-Adams', 'Ann-Brown', 'Cy-Page2', 'Cy-Page10', 'Zoe-Adams']],
    ['report', ['Al-Adams', 'Ben-Adams', 'Ann-Brown', 'Nopages-Doe', 'Cy-Page2', 'Cy-Page10', 'Zoe-Adams']],
  ] as const)('%s: marked papers in natural class then name order', (document, expected) => {
    expect(ids(candidates(roster, document))).toEqual(expected);
  });

  it('always offers the requested paper, first when the roster does not list it', () => {
    const stranger = marked('Stray', 'Zed', 'Class 1', 'failed');
    expect(ids(candidates(roster.slice(0, 2), 'marks', stranger))).toEqual(['Stray-Zed', 'Ann-Brown', 'Zoe-Adams']);
    const listedButNotMarked = roster[7]!;
    expect(ids(candidates(roster.slice(0, 2).concat(listedButNotMarked), 'report', listedButNotMarked))).toEqual([
      'Ann-Brown',
      'Waiting-Doe',
      'Zoe-Adams',
    ]);
  });
});

describe('tray order', () => {
  it('is keyed by the smallest assessment id of the roster', () => {
    const rows = [pupil({ first: 'A', assessmentId: 'asm_b' }), pupil({ first: 'B', assessmentId: 'asm_a' })];
    expect(trayOrderKey(rows)).toBe('gradewise.print.order.asm_a');
    expect(trayOrderKey([])).toBeNull();
  });

  it.each([
    [null, []],
    ['["a","b"]', ['a', 'b']],
    ['["a",3,null]', ['a']],
    ['{"a":1}', []],
    ['not json', []],
  ])('reads a stored order %s', (raw, expected) => {
    expect(parseTrayOrder(raw)).toEqual(expected);
  });

  it.each([
    ['stored first, the rest after in their own order', ['a', 'b', 'c', 'd'], ['c', 'x', 'a'], ['c', 'a', 'b', 'd']],
    ['nothing stored', ['a', 'b'], [], ['a', 'b']],
  ])('orders by the stored order: %s', (_name, list, stored, expected) => {
    expect(inStoredOrder(list, stored)).toEqual(expected);
  });

  it.each([
    // Candidates a..e, stored as e a b c d; the teacher picked b and d and swapped them.
    [
      'refills the picked places, others stay',
      ['a', 'b', 'c', 'd', 'e'],
      ['e', 'a', 'b', 'c', 'd'],
      ['d', 'b'],
      ['e', 'a', 'd', 'c', 'b'],
    ],
    ['without a stored order starts from candidate order', ['a', 'b', 'c'], [], ['c', 'a'], ['c', 'b', 'a']],
    ['candidates missing from the stored order come last', ['a', 'b', 'c'], ['c'], ['b', 'c'], ['b', 'a', 'c']],
    ['the whole list moved', ['a', 'b', 'c'], ['a', 'b', 'c'], ['c', 'b', 'a'], ['c', 'b', 'a']],
  ])('saving %s', (_name, cands, stored, picked, expected) => {
    expect(refilledOrder(cands, stored, picked)).toEqual(expected);
  });

  it.each([
    ['a whole class picked', ['A1', 'A2'], true],
    ['part of every class', ['A1', 'B1'], false],
    ['nothing', [], false],
    ['everyone', ['A1', 'A2', 'B1', 'B2'], true],
  ])('is stored only when some class is wholly picked: %s', (_name, picked, expected) => {
    const cands = [marked('A1', '', 'A'), marked('A2', '', 'A'), marked('B1', '', 'B'), marked('B2', '', 'B')];
    const pickedIds = picked.map((first) => pupilId(cands.find((c) => c.entry.firstName === first)!));
    expect(someClassComplete(cands, pickedIds)).toBe(expected);
  });
});
