/** Which single-paper action a paper's state offers, and what the compact footer's main button says. */
import type { SubmissionStatus } from '../api/types';
import type { TeacherChanges } from '../ops/teacherChanges';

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

const questions = (n: number) => (n === 1 ? '1 question' : `${n} questions`);

/** What a re-mark would throw away, one line each; none when the paper holds only the AI's marking. */
export function remarkLosses(changes: TeacherChanges): string[] {
  return [
    changes.points > 0 && `Points you changed on ${questions(changes.points)}`,
    changes.marks > 0 &&
      (changes.marks === 1
        ? '1 mark you moved or took off the page'
        : `${changes.marks} marks you moved or took off the pages`),
    changes.feedback > 0 && `Feedback you edited on ${questions(changes.feedback)}`,
  ].filter((line): line is string => typeof line === 'string');
}
