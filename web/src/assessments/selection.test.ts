import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { type RosterRow, rowKey } from '../domain/roster';
import { selectionActions, summaryCounts } from './selection';

const row = (id: string, status: SubmissionStatus | null): RosterRow => ({
  entry: { studentId: id, firstName: id, lastName: '', marks: null, comment: null },
  submission: status ? { id: `p_${id}`, assessmentId: 'a', studentId: id, status, updatedAt: '' } : null,
  lane: status ?? 'unmarked',
  marked: status === 'graded' || status === 'applied',
  workGroup: null,
  assessmentId: 'a',
  className: 'S6',
});

const rows = [
  row('d', 'draft'),
  row('f', 'failed'),
  row('c', 'cancelled'),
  row('g', 'graded'),
  row('ap', 'applied'),
  row('m', 'grading'),
  row('w', 'waiting'),
  row('n', null),
];

describe('batch targets', () => {
  it('sorts the papers into the summary bar lines', () => {
    const counts = summaryCounts(rows);
    expect(Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, v.map((r) => r.entry.studentId)]))).toEqual({
      drafts: ['d'],
      retry: ['f', 'c'],
      grading: ['m'],
      waiting: ['w'],
    });
  });

  it('offers re-mark for marked papers, mark for drafts, failed and stopped ones, and counts pupils without a paper', () => {
    const all = selectionActions(rows, new Set(rows.map(rowKey)));
    expect(all.remark.map((r) => r.entry.studentId)).toEqual(['g', 'ap']);
    expect(all.mark.map((r) => r.entry.studentId)).toEqual(['d', 'f', 'c']);
    expect(all.noPaper).toBe(1);
  });

  it('has nothing to mark when no selected paper is a draft, failed or stopped', () => {
    const some = selectionActions(rows, new Set([rowKey(rows[3]!), rowKey(rows[5]!), rowKey(rows[7]!)]));
    expect(some.mark).toEqual([]);
    expect(some.remark).toHaveLength(1);
  });
});
