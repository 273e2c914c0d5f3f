/** The status pill of a roster row: its score, its paper's status, or that it is not marked. */
import type { SubmissionStatus } from './records';
import type { RosterRow } from './roster';
import { scoreText } from './score';

export type StatusPill =
  | { kind: 'score'; text: string }
  | { kind: 'badge'; status: SubmissionStatus; error: string | null }
  | { kind: 'notMarked' };

/** An applied paper shows its score; any other paper its status; no paper its gradebook mark, if any. */
export function statusPill(r: RosterRow, maxScore: number | null): StatusPill {
  const paper = r.submission;
  const gradebook = r.entry.marks ?? null;
  const paperMax = paper?.totalPossible ?? null;
  const max = scoreText(maxScore ?? paperMax);
  if (paper?.status === 'applied')
    return { kind: 'score', text: `${scoreText(gradebook ?? paper.appliedMarks)}/${max}` };
  if (paper) return { kind: 'badge', status: paper.status, error: paper.error ?? null };
  if (gradebook === null) return { kind: 'notMarked' };
  return { kind: 'score', text: `${scoreText(gradebook)}/${max}` };
}
