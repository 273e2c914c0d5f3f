/**
 * A marked paper as the results side reads it, and the arithmetic shown
 * with it: the displayed score, how many questions the teacher changed, the
 * correct/partial/missed split, and each work-group member's mark.
 */
import type { QuestionRecord } from './records';
import type { RosterPaper, RowGroup } from './roster';
import { questionResult, round2 } from './score';

export type { OverallRecord, QuestionRecord } from './records';

/** A paper as the server sends it; the answer schema guarantees the fields the results side reads. */
export type PaperRecord = RosterPaper;

const present = (n: number | null | undefined): n is number => typeof n === 'number' && Number.isFinite(n);

const sum = (questions: readonly QuestionRecord[], pick: (q: QuestionRecord) => number | null | undefined) =>
  questions.reduce((total, q) => total + (present(pick(q)) ? pick(q)! : 0), 0);

export interface DisplayedScore {
  total: number;
  max: number;
  percent: number;
  pass: boolean;
}

export function displayedScore(paper: PaperRecord, maxScore: number | null | undefined): DisplayedScore {
  const questions = paper.questions ?? [];
  const total = present(paper.totalEarned) ? paper.totalEarned : sum(questions, (q) => q.pointsEarned);
  const max = present(maxScore)
    ? maxScore
    : present(paper.totalPossible)
      ? paper.totalPossible
      : sum(questions, (q) => q.pointsPossible);
  const percent = max === 0 ? 0 : Math.round((total / max) * 100);
  return { total, max, percent, pass: percent >= 50 };
}

export const adjustedCount = (questions: readonly QuestionRecord[]): number =>
  questions.filter((q) => present(q.aiPointsEarned)).length;

export const adjustedText = (n: number): string =>
  n === 1 ? '1 question adjusted by you' : `${n} questions adjusted by you`;

export function resultCounts(questions: readonly QuestionRecord[]): {
  correct: number;
  partial: number;
  missed: number;
} {
  const counts = { correct: 0, partial: 0, missed: 0 };
  for (const q of questions) {
    const result = questionResult(q.pointsEarned ?? 0, q.pointsPossible ?? 0);
    if (result === 'missed') counts.missed += 1;
    else counts[result] += 1;
  }
  return counts;
}

/** The mark every member of a work group starts from: the gradebook's copy once applied, else the paper's total. */
export function groupMark(paper: PaperRecord | null, maxScore: number | null | undefined): number | null {
  if (!paper || (paper.status !== 'graded' && paper.status !== 'applied')) return null;
  const total = displayedScore(paper, maxScore).total;
  return paper.status === 'applied' && present(paper.appliedMarks) ? paper.appliedMarks : total;
}

/** The group mark with the member's adjustment, kept between 0 and the maximum score. */
export function adjustedMark(
  group: number,
  adjustment: number | null | undefined,
  max: number | null | undefined,
): number {
  const raw = round2(group + (adjustment ?? 0));
  return Math.min(Math.max(raw, 0), present(max) ? max : Number.POSITIVE_INFINITY);
}

export interface MemberMark {
  studentId: string;
  name: string;
  firstName: string;
  adjustment: number | null;
  reason: string | null;
  /** Null until the group's paper is marked. */
  mark: number | null;
}

/** Each member's mark: their own gradebook mark once the paper is applied, else the group mark adjusted for them. */
export function memberMarks(
  group: RowGroup,
  paper: PaperRecord | null,
  maxScore: number | null | undefined,
): MemberMark[] {
  const base = groupMark(paper, maxScore);
  const gradebook = new Map(group.members.map((m) => [m.studentId, m.marks]));
  return group.info.members.map((m) => {
    const recorded = gradebook.get(m.studentId);
    const adjustment = present(m.adjustment) ? m.adjustment : null;
    const mark =
      paper?.status === 'applied' && present(recorded)
        ? recorded
        : base === null
          ? null
          : adjustedMark(base, adjustment, maxScore);
    return {
      studentId: m.studentId,
      name: `${m.firstName ?? ''} ${m.lastName ?? ''}`.trim(),
      firstName: m.firstName ?? '',
      adjustment,
      reason: m.adjustmentReason?.trim() ? m.adjustmentReason : null,
      mark,
    };
  });
}

/** "+2", "-1.5": an adjustment as the member chips and the results list show it. */
export const adjustmentText = (a: number): string => (a > 0 ? `+${round2(a)}` : `${round2(a)}`);

/** The adjustment panel's preview, ending in the member's mark as it will be shown. */
export function adjustmentPreviewLine(group: number, adjustment: number, max: number | null | undefined): string {
  const sign = adjustment < 0 ? '−' : '+';
  const mark = adjustedMark(group, adjustment, max);
  return `${round2(group)} for the group ${sign} ${round2(Math.abs(adjustment))} = ${mark}/${present(max) ? round2(max) : '—'}`;
}
