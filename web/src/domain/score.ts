/** How marks read on screen, and when a question counts as correct, partial or missed. */
export function scoreText(mark: number | null | undefined): string {
  if (mark === null || mark === undefined || !Number.isFinite(mark)) return '—';
  return String(Math.round(mark * 100) / 100);
}

export type QuestionResult = 'correct' | 'partial' | 'missed';

export function questionResult(earned: number, possible: number): QuestionResult {
  if (possible <= 0 || earned <= 0) return 'missed';
  return earned >= possible ? 'correct' : 'partial';
}

export const resultLabel: Record<QuestionResult, string> = { correct: 'Correct', partial: 'Partial', missed: 'Missed' };
