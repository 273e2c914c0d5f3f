/**
 * The pupil list from the reads of each copy of an assessment. A row is only
 * ever built from lists that loaded: a pupil shown as "Not marked" because
 * the papers could not be read, or a group member shown on their own because
 * the groups could not be read, would tell the teacher something false.
 */
import { messageWithFallback } from '../api/errors';
import type { AssessmentScores, WorkGroup } from '../api/types';
import { type RosterPaper, type RosterRow, buildRows } from '../domain/roster';

export type ListState = { kind: 'loading' } | { kind: 'error'; message: string } | { kind: 'ready' };

/** What the list needs of one read: its latest answer, and whether the latest attempt failed. */
export interface Read<T> {
  data: T | undefined;
  isError: boolean;
  error: unknown;
}

export interface CopyReads {
  assessmentId: string;
  className: string;
  scores: Read<AssessmentScores>;
  submissions: Read<RosterPaper[]>;
  workGroups: Read<WorkGroup[]>;
}

export function rosterOf(
  copies: readonly CopyReads[],
  workMode: 'individual' | 'group',
  saving: boolean,
): { rows: RosterRow[]; state: ListState } {
  const needed = (c: CopyReads): Read<unknown>[] => [
    c.scores,
    c.submissions,
    ...(workMode === 'group' ? [c.workGroups] : []),
  ];
  // A later read that failed keeps its earlier answer; rows from that answer
  // keep an open pupil open, while the list itself says the read failed.
  const rows = copies.flatMap((c) =>
    needed(c).every((r) => r.data !== undefined)
      ? buildRows(
          {
            assessmentId: c.assessmentId,
            className: c.className,
            entries: c.scores.data!.entries,
            submissions: c.submissions.data!,
            workGroups: c.workGroups.data,
          },
          workMode,
        )
      : [],
  );
  const failed = copies.flatMap(needed).find((r) => r.isError);
  if (failed)
    return { rows, state: { kind: 'error', message: messageWithFallback(failed.error, "Couldn't load students.") } };
  if (saving || copies.some((c) => needed(c).some((r) => r.data === undefined)))
    return { rows, state: { kind: 'loading' } };
  return { rows, state: { kind: 'ready' } };
}
