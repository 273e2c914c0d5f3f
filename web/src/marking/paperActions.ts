/** Which single-paper action a paper's state offers, and what the compact footer's main button says. */
import type { SubmissionStatus } from '../api/types';
import { scoreText } from './score';

export type MarkingAction = 'start' | 'stop' | 'remark';

export function markingAction(status: SubmissionStatus | undefined): MarkingAction | null {
  switch (status) {
    case 'draft':
      return 'start';
    case 'grading':
    case 'waiting':
      return 'stop';
    case 'graded':
    case 'applied':
    case 'failed':
    case 'cancelled':
      return 'remark';
    default:
      return null;
  }
}

export const actionLabel: Record<MarkingAction, string> = {
  start: 'Start Marking',
  stop: ' Stop marking',
  remark: ' Re-mark',
};

export interface FooterButton {
  label: string;
  action: MarkingAction | null;
}

/** Stopping and re-marking win; otherwise the pages decide whether there is anything to start. */
export function footerButton(status: SubmissionStatus | undefined, uploading: boolean): FooterButton {
  const action = markingAction(status);
  if (action === 'stop' || action === 'remark') return { label: actionLabel[action], action };
  if (uploading) return { label: 'Uploading…', action: null };
  if (action === 'start') return { label: actionLabel.start, action };
  return { label: 'Add pages to mark', action: null };
}

export type Pill = { kind: 'score'; text: string } | { kind: 'status'; status: SubmissionStatus } | { kind: 'unmarked' };

/** The pill beside a pupil's name: the applied score, else the paper's status, else the gradebook mark. */
export function statusPill(
  paper: { status: SubmissionStatus; appliedMarks?: number | null } | null,
  gradebookMark: number | null | undefined,
  maxScore: number | null | undefined,
): Pill {
  const score = (mark: number | null | undefined) => ({ kind: 'score' as const, text: `${scoreText(mark)}/${scoreText(maxScore)}` });
  const recorded = typeof gradebookMark === 'number' ? gradebookMark : null;
  if (paper?.status === 'applied') return score(recorded ?? paper.appliedMarks);
  if (paper) return { kind: 'status', status: paper.status };
  if (recorded === null) return { kind: 'unmarked' };
  return score(recorded);
}
