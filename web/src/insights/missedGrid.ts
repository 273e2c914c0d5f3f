/**
 * "Who missed what": every marked pupil against every question, lowest
 * overall score first. A partial square darkens with the share of the marks
 * earned; a question that was not on a pupil's paper leaves an empty cell.
 */
import { type QuestionResult, questionResult } from '../domain/score';
import type { InsightStats } from '../api/types';
import { pctNumber, pupilName } from './text';

export interface GridColumn {
  key: string;
  label: string;
  tooltip: string;
}

export type GridCell = { result: QuestionResult; opacity: number; tooltip: string } | { result: null; tooltip: string };

export interface GridRow {
  studentId: string;
  submissionId: string | null;
  name: string;
  below: boolean;
  pctText: string;
  /** "<earned>/<possible>" in the printed table. */
  scoreText: string;
  cells: GridCell[];
}

export const gridLegend = ['Correct', 'Partial (darker = more marks)', 'Missed'] as const;
export const printedGridLegend = ['Correct', 'Partial', 'Missed', 'Not on their paper'] as const;
export const belowLegend = (passPct: number): string => `Below ${pctNumber(passPct)}%`;

export function missedGrid(stats: InsightStats): { columns: GridColumn[]; rows: GridRow[] } {
  const columns = stats.questions.map((q) => {
    const text = q.questionText?.trim();
    return { key: q.key, label: q.label, tooltip: text ? `${q.label} — ${text}` : q.label };
  });
  const rows = stats.students
    .toSorted((a, b) => a.pct - b.pct)
    .map((s): GridRow => {
      const name = pupilName(s);
      const answered = new Map(s.questions.map((q) => [q.key, q]));
      return {
        studentId: s.studentId,
        submissionId: s.submissionId ?? null,
        name,
        below: s.pct < stats.passPct,
        pctText: `${pctNumber(s.pct)}%`,
        scoreText: `${pctNumber(s.earned)}/${pctNumber(s.possible)}`,
        cells: columns.map((c): GridCell => {
          const q = answered.get(c.key);
          if (!q) return { result: null, tooltip: `${name} · ${c.label}: not on this paper` };
          const result = questionResult(q.earned, q.possible);
          return {
            result,
            opacity: result === 'partial' ? 0.45 + 0.55 * (q.earned / q.possible) : 1,
            tooltip: `${name} · ${c.label}: ${pctNumber(q.earned)}/${pctNumber(q.possible)}`,
          };
        }),
      };
    });
  return { columns, rows };
}

/** "Not marked yet: <names>" under the printed table, when some pupils are not marked. */
export function notMarkedLine(stats: InsightStats): string | null {
  return stats.notMarked.length > 0 ? `Not marked yet: ${stats.notMarked.map(pupilName).join(', ')}` : null;
}
