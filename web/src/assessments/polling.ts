/**
 * How often a copy's submissions are read again: briskly while the AI marks
 * one of its papers, slowly while papers only wait for capacity, never when
 * nothing moves on the server.
 */
import type { SubmissionStatus } from '../api/types';

export const gradingPollMs = 5000;
export const waitingPollMs = 30_000;

export function submissionPollInterval(papers: readonly { status: SubmissionStatus }[] | undefined): number | false {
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
