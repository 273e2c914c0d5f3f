/** How marks are kept and read on screen, and when a question counts as correct, partial or missed. */

/** Marks are kept to two decimals at most, so that sums of halves and thirds compare as the teacher reads them. */
export const round2 = (n: number): number => Math.round(n * 100) / 100;

/** A mark as every screen and print shows it: at most two decimals, no trailing zeros; a missing mark is a dash. */
export function scoreText(mark: number | null | undefined): string {
  if (mark === null || mark === undefined || !Number.isFinite(mark)) return '—';
  return String(round2(mark));
}

export type QuestionResult = 'correct' | 'partial' | 'missed';

export function questionResult(earned: number, possible: number): QuestionResult {
  if (possible <= 0 || earned <= 0) return 'missed';
  return earned >= possible ? 'correct' : 'partial';
}

export const resultLabel: Record<QuestionResult, string> = { correct: 'Correct', partial: 'Partial', missed: 'Missed' };
