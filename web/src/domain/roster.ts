/**
 * Roster rows of one copy of an assessment: one row per pupil for individual
 * work; for group work one row per group (standing for its members) and then
 * one per pupil in no group.
 */
import type { AssessmentScores, Submission, SubmissionStatus, WorkGroup } from './records';

export type ScoreEntry = AssessmentScores['entries'][number];
export type Lane = SubmissionStatus | 'unmarked';

export type RosterPaper = Submission;

export interface RowGroup {
  id: string;
  name: string;
  info: WorkGroup;
  members: ScoreEntry[];
}

export interface RosterRow {
  entry: ScoreEntry;
  submission: RosterPaper | null;
  lane: Lane;
  marked: boolean;
  workGroup: RowGroup | null;
  assessmentId: string;
  className: string;
}

export interface CopyData {
  assessmentId: string;
  className: string;
  entries: readonly ScoreEntry[];
  submissions: readonly RosterPaper[];
  workGroups?: readonly WorkGroup[] | undefined;
}

function row(copy: CopyData, entry: ScoreEntry, submission: RosterPaper | null, workGroup: RowGroup | null): RosterRow {
  const lane: Lane = submission ? submission.status : 'unmarked';
  const hasMark = entry.marks !== null && entry.marks !== undefined;
  return {
    entry,
    submission,
    lane,
    marked: lane === 'graded' || lane === 'applied' || hasMark,
    workGroup,
    assessmentId: copy.assessmentId,
    className: copy.className,
  };
}

export function buildRows(copy: CopyData, workMode: 'individual' | 'group'): RosterRow[] {
  if (workMode !== 'group') {
    return copy.entries.map((entry) =>
      row(copy, entry, copy.submissions.find((s) => s.studentId === entry.studentId) ?? null, null),
    );
  }
  const byStudent = new Map(copy.entries.map((e) => [e.studentId, e]));
  const grouped = new Set<string>();
  const rows: RosterRow[] = [];
  for (const group of copy.workGroups ?? []) {
    const members = group.members.flatMap((m) => {
      const entry = byStudent.get(m.studentId);
      return entry ? [entry] : [];
    });
    for (const m of group.members) grouped.add(m.studentId);
    if (members.length === 0) continue;
    const paper = copy.submissions.find((s) => s.workGroupId === group.id) ?? null;
    const representative = members.find((m) => m.studentId === paper?.studentId) ?? members[0]!;
    const everyoneMarked = members.every((m) => m.marks !== null && m.marks !== undefined);
    const marks =
      paper?.status === 'applied'
        ? (paper.appliedMarks ?? null)
        : everyoneMarked
          ? (representative.marks ?? null)
          : null;
    const entry: ScoreEntry = { ...representative, firstName: group.name, lastName: '', marks };
    rows.push(row(copy, entry, paper, { id: group.id, name: group.name, info: group, members }));
  }
  for (const entry of copy.entries) {
    if (grouped.has(entry.studentId)) continue;
    const own = copy.submissions.find((s) => s.studentId === entry.studentId && !s.workGroupId) ?? null;
    rows.push(row(copy, entry, own, null));
  }
  return rows;
}

export const personName = (entry: Pick<ScoreEntry, 'firstName' | 'lastName'>): string =>
  `${entry.firstName ?? ''} ${entry.lastName ?? ''}`.trim();

export const rowName = (r: RosterRow): string => r.workGroup?.name ?? personName(r.entry);

export function rowSearchText(r: RosterRow): string {
  const members = r.workGroup?.members.map(personName) ?? [];
  return [rowName(r), r.className, ...members].join(' ').toLowerCase();
}

export function rowMatchesPupil(r: RosterRow, studentId: string): boolean {
  if (r.workGroup) return r.workGroup.members.some((m) => m.studentId === studentId);
  return r.entry.studentId === studentId;
}

/** A stable key for a row: its group's id or its pupil's id, within its copy. */
export const rowKey = (r: RosterRow): string =>
  `${r.assessmentId}:${r.workGroup ? `g:${r.workGroup.id}` : r.entry.studentId}`;
