/**
 * The arithmetic of the live view: what a marking snapshot says so far, and
 * the running score against the right maximum.
 */
export interface LiveQuestion {
  label: string;
  section?: string | null;
  questionText?: string | null;
  pointsEarned?: number | null;
  pointsPossible?: number | null;
  studentAnswer?: string | null;
  feedback?: string | null;
}

export interface LiveSnapshot {
  questions: LiveQuestion[];
  summary?: { totalEarned?: number | null; totalPossible?: number | null } | null;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** Reads one part of the marking stream, dropping questions without a string label. */
export function readSnapshot(part: unknown): LiveSnapshot | null {
  if (!part || typeof part !== 'object') return null;
  const raw = part as { questions?: unknown; summary?: unknown };
  const questions = (Array.isArray(raw.questions) ? raw.questions : []).flatMap((q): LiveQuestion[] => {
    if (!q || typeof q !== 'object' || typeof (q as { label?: unknown }).label !== 'string') return [];
    const o = q as Record<string, unknown>;
    return [
      {
        label: o.label as string,
        section: text(o.section),
        questionText: text(o.questionText),
        pointsEarned: num(o.pointsEarned),
        pointsPossible: num(o.pointsPossible),
        studentAnswer: text(o.studentAnswer),
        feedback: text(o.feedback),
      },
    ];
  });
  const s = raw.summary && typeof raw.summary === 'object' ? (raw.summary as Record<string, unknown>) : null;
  return { questions, summary: s ? { totalEarned: num(s.totalEarned), totalPossible: num(s.totalPossible) } : null };
}

export interface RunningScore {
  earned: number;
  max: number;
  percent: number;
}

export function runningScore(snapshot: LiveSnapshot | null, assessmentMax: number | null | undefined): RunningScore {
  const questions = snapshot?.questions ?? [];
  const sum = (pick: (q: LiveQuestion) => number | null | undefined) =>
    questions.reduce((t, q) => t + (pick(q) ?? 0), 0);
  const earned = snapshot?.summary?.totalEarned ?? sum((q) => q.pointsEarned);
  const max = num(assessmentMax) ?? snapshot?.summary?.totalPossible ?? sum((q) => q.pointsPossible);
  const percent = max === 0 ? 0 : Math.round((earned / max) * 100);
  return { earned, max, percent };
}

/** The section headings fall where the section changes from the question before. */
export function sectionBreaks(questions: readonly LiveQuestion[]): (string | null)[] {
  return questions.map((q, i) => {
    const section = q.section ?? null;
    const before = i === 0 ? null : (questions[i - 1]!.section ?? null);
    return section && section !== before ? section : null;
  });
}

/** Ease-out roll of a number from `from` to `to` over `durationMs`. */
export function rolledValue(from: number, to: number, elapsedMs: number, durationMs = 650): number {
  const t = Math.min(1, Math.max(0, elapsedMs / durationMs));
  const eased = 1 - (1 - t) ** 3;
  return from + (to - from) * eased;
}
