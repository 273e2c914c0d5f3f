import { describe, expect, it, vi } from 'vitest';
import type { Submission } from '../api/types';
import { createScannerStore } from '../capture/scanner';
import type { RosterRow } from '../domain/roster';
import { pumpOnEvents, scanningInto, sessionRow, templateOf } from './scanSessions';

const entry = (studentId: string, firstName: string | null) => ({
  studentId,
  firstName,
  lastName: 'Doe',
  marks: null,
  comment: null,
});
const submission = (fields: Partial<Submission>): Submission => ({
  id: 'sub_1',
  assessmentId: 'copy_b',
  studentId: 'stu_ann',
  status: 'graded',
  source: 'images',
  updatedAt: '2026-03-02T10:00:00Z',
  ...fields,
});
const row = (fields: Partial<RosterRow>): RosterRow => ({
  entry: entry('stu_ann', 'Ann'),
  submission: null,
  lane: 'unmarked',
  marked: false,
  workGroup: null,
  assessmentId: 'copy_b',
  className: 'S6 B',
  ...fields,
});

describe('roster rows as the stack needs them', () => {
  it.each([
    [
      'a pupil without a paper',
      row({}),
      { studentId: 'stu_ann', name: 'Ann', workGroupId: null, memberIds: [], assessmentId: 'copy_b', paper: null },
    ],
    [
      'a pupil whose paper was marked, on the copy of their class',
      row({ submission: submission({ status: 'applied', source: 'pdf' }) }),
      {
        studentId: 'stu_ann',
        name: 'Ann',
        workGroupId: null,
        memberIds: [],
        assessmentId: 'copy_b',
        paper: { id: 'sub_1', status: 'applied', source: 'pdf' },
      },
    ],
    [
      'a pupil with no first name has no name to report',
      row({ entry: entry('stu_x', '  ') }),
      { studentId: 'stu_x', name: null, workGroupId: null, memberIds: [], assessmentId: 'copy_b', paper: null },
    ],
    [
      'a work group is filed under its representative and named after the group',
      row({
        entry: entry('stu_ben', 'Team Newton'),
        workGroup: {
          id: 'wg_1',
          name: 'Team Newton',
          info: { id: 'wg_1', name: 'Team Newton', members: [] },
          members: [entry('stu_ann', 'Ann'), entry('stu_ben', 'Ben')],
        },
        submission: submission({ studentId: 'stu_ben', workGroupId: 'wg_1', status: 'draft', source: undefined }),
      }),
      {
        studentId: 'stu_ben',
        name: 'Team Newton',
        workGroupId: 'wg_1',
        memberIds: ['stu_ann', 'stu_ben'],
        assessmentId: 'copy_b',
        paper: { id: 'sub_1', status: 'draft', source: null },
      },
    ],
  ])('%s', (_, given, expected) => {
    expect(sessionRow(given)).toEqual(expected);
  });
});

describe('what the store cannot hear by itself', () => {
  it('pumps when a scan ends and when the connection comes back, not on their other changes', () => {
    const scanner = createScannerStore({ get: () => null, set: () => {}, remove: () => {} });
    let online: (on: boolean) => void = () => {};
    const pump = vi.fn();
    const stop = pumpOnEvents({ pump }, { scanner, onOnline: (listener) => ((online = listener), () => {}) });

    scanner.getState().beginScan('asm_1');
    expect(scanningInto(scanner, 'asm_1')).toBe(true);
    expect(scanningInto(scanner, 'asm_2')).toBe(false);
    scanner.getState().countPage();
    online(false);
    expect(pump).not.toHaveBeenCalled();
    scanner.getState().endScan({ status: 'Scanned 1 page', failed: false });
    expect(pump).toHaveBeenCalledTimes(1);
    online(true);
    expect(pump).toHaveBeenCalledTimes(2);

    stop();
    scanner.getState().beginScan('asm_1');
    scanner.getState().endScan({ status: 'Scanned 1 page', failed: false });
    expect(pump).toHaveBeenCalledTimes(2);
  });
});

describe('the template every view hands the store', () => {
  it('is the same object for the same expected paper, so attaching again resets no cuts', () => {
    const expected = { pageCount: 4 };
    expect(templateOf(expected)).toBe(templateOf(expected));
    expect(templateOf(expected)?.pageCount).toBe(4);
    expect(templateOf({ pageCount: 4 })).not.toBe(templateOf(expected));
    expect(templateOf(null)).toBeNull();
  });
});
