/**
 * How often a copy's submissions are read again: briskly while the AI marks
 * one of its papers, slowly while papers only wait for capacity, never when
 * nothing moves on the server; and briskly again after a read that failed.
 */
import type { SubmissionStatus } from '../api/types';

export const gradingPollMs = 5000;
export const waitingPollMs = 30_000;

export function submissionPollInterval(
  papers: readonly { status: SubmissionStatus }[] | undefined,
  lastReadFailed = false,
): number | false {
  // Nothing is known after a failed read, and the list says so until a read
  // succeeds, so it keeps trying at the brisk pace.
  if (lastReadFailed) return gradingPollMs;
  if (!papers) return false;
  if (papers.some((p) => p.status === 'grading')) return gradingPollMs;
  if (papers.some((p) => p.status === 'waiting')) return waitingPollMs;
  return false;
}

/** True when the copy had papers being marked and now has none: its gradebook marks have changed. */
export function gradingFinished(
  before: readonly { status: SubmissionStatus }[] | undefined,
  after: readonly { status: SubmissionStatus }[] | undefined,
): boolean {
  const grading = (list: typeof before) => (list ?? []).some((p) => p.status === 'grading');
  return grading(before) && after !== undefined && !grading(after);
}
