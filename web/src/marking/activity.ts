/** What the Marking activity panel derives from the recent papers. */
import type { AssessmentScores, Submission } from '../api/types';
import { age } from '../lib/format';

/** A paper still grading after this long is flagged as unusually slow. */
export const stalledAfterMs = 12 * 60_000;
export const failedShown = 20;

export function activitySections(papers: readonly Submission[]) {
  return {
    markingNow: papers.filter((p) => p.status === 'grading' || p.status === 'waiting'),
    failed: papers.filter((p) => p.status === 'failed').slice(0, failedShown),
    markedLately: papers.filter((p) => p.status === 'graded' || p.status === 'applied').length,
    models: [...new Set(papers.map((p) => p.model).filter((m): m is string => typeof m === 'string' && m !== ''))],
  };
}

export type MarkingNowLine =
  { kind: 'queued'; text: string } | { kind: 'stalled'; text: string } | { kind: 'running'; text: string };

export function markingNowLine(paper: Pick<Submission, 'status' | 'updatedAt'>, now: number): MarkingNowLine {
  if (paper.status === 'waiting') {
    return { kind: 'queued', text: "Queued: the AI service is at capacity, and it'll be marked automatically" };
  }
  const since = now - new Date(paper.updatedAt).getTime();
  if (since > stalledAfterMs) return { kind: 'stalled', text: `Taking unusually long — ${age(paper.updatedAt, now)}` };
  return { kind: 'running', text: `Started ${age(paper.updatedAt, now)}` };
}

export function paperTitle(
  paper: Pick<Submission, 'assessmentId' | 'studentId'>,
  scores: ReadonlyMap<string, AssessmentScores>,
): string {
  const sheet = scores.get(paper.assessmentId);
  const entry = sheet?.entries.find((e) => e.studentId === paper.studentId);
  const student = entry ? `${entry.firstName ?? ''} ${entry.lastName ?? ''}`.trim() || 'A student' : 'A student';
  return sheet?.assessment.name ? `${student} · ${sheet.assessment.name}` : student;
}

export type ProbeTone = 'bad' | 'warning' | 'good';

export function probeTile(
  online: boolean,
  failed: boolean,
  ms: number | undefined,
): { text: string; tone: ProbeTone | null } {
  if (!online) return { text: 'Offline', tone: 'bad' };
  if (failed) return { text: 'Unreachable', tone: 'bad' };
  if (ms === undefined) return { text: '…', tone: null };
  const whole = Math.round(ms);
  return { text: `${whole} ms`, tone: whole > 2000 ? 'warning' : 'good' };
}
