/** Roster rows for the tests of the list, order and overview rules. */
import type { SubmissionStatus } from './records';
import type { RosterPaper, RosterRow } from './roster';

export interface RowFields {
  first: string;
  last?: string;
  status?: SubmissionStatus | null;
  gradebook?: number | null;
  applied?: number | null;
  earned?: number | null;
  group?: string[];
}

export function testRow(row: RowFields): RosterRow {
  const id = `${row.first}-${row.last ?? ''}`;
  const status = row.status ?? null;
  const submission: RosterPaper | null = status
    ? {
        id: `p_${id}`,
        assessmentId: 'a',
        studentId: id,
        status,
        updatedAt: '',
        appliedMarks: row.applied ?? null,
        totalEarned: row.earned ?? null,
      }
    : null;
  const lane = status ?? 'unmarked';
  const entry = {
    studentId: id,
    firstName: row.first,
    lastName: row.last ?? '',
    marks: row.gradebook ?? null,
    comment: null,
  };
  return {
    entry,
    submission,
    lane,
    marked: lane === 'graded' || lane === 'applied' || entry.marks !== null,
    workGroup: row.group
      ? {
          id: `g_${id}`,
          name: row.first,
          info: { id: `g_${id}`, name: row.first, members: [] },
          members: row.group.map((m) => ({ studentId: m, firstName: m, lastName: 'X', marks: null, comment: null })),
        }
      : null,
    assessmentId: 'a',
    className: 'S6 A',
  };
}

export const names = (rows: readonly RosterRow[]) => rows.map((r) => `${r.entry.firstName} ${r.entry.lastName}`.trim());
