/**
 * "Question by question" and "By section": how the class did on each
 * question, in paper order or hardest first, with the analysis's topic and
 * the mistake most pupils made; and each section's average.
 */
import { type Band, bandOf } from './bands';
import type { AnalysisResult, InsightStats } from '../api/types';
import { counted, pctNumber, pupilName } from './text';

export type QuestionOrder = 'paper' | 'hardest';
export const questionOrderLabel: Record<QuestionOrder, string> = { paper: 'Paper order', hardest: 'Hardest first' };

export interface CommonMistake {
  text: string;
  /** " · 3 students" after the mistake on screen. */
  countText: string;
  toggleLabel: string;
  /** Who made it, each opening their paper from the list. */
  pupils: { studentId: string; name: string }[];
  /** The printed table's form: "Common mistake <text> (<n> students)". */
  printed: string;
}

export interface QuestionRow {
  key: string;
  label: string;
  title: string;
  /** The question's text under its topic, when there are both. */
  text: string | null;
  averagePct: number;
  averageText: string;
  band: Band;
  /** Shares of the attempts. */
  shares: { correct: number; partial: number; missed: number };
  countsText: string;
  printedCounts: string;
  worthText: string;
  mistake: CommonMistake | null;
}

const worth = (points: number) => `worth ${pctNumber(points)}`;

function mistakeOf(
  found: AnalysisResult['questions'][number] | undefined,
  names: Map<string, string>,
): CommonMistake | null {
  const text = found?.commonMistake?.trim();
  if (!found || !text) return null;
  const who = found.studentIds.flatMap((studentId) => {
    const name = names.get(studentId);
    return name === undefined ? [] : [{ studentId, name }];
  });
  const students = counted(who.length, 'student', 'students');
  return {
    text: `Common mistake: ${text}`,
    countText: ` · ${students}`,
    toggleLabel: `Show the ${students} who made this mistake`,
    pupils: who,
    printed: `Common mistake ${text} (${students})`,
  };
}

export function questionRows(
  stats: InsightStats,
  analysis: AnalysisResult | null | undefined,
  order: QuestionOrder,
): QuestionRow[] {
  const names = new Map(stats.students.map((s) => [s.studentId, pupilName(s)]));
  const byKey = new Map((analysis?.questions ?? []).map((q) => [q.key, q]));
  const rows = stats.questions.map((q): QuestionRow => {
    const found = byKey.get(q.key);
    const topic = found?.topic?.trim() || null;
    const text = q.questionText?.trim() || null;
    const attempts = q.attempts > 0 ? q.attempts : 0;
    const of = (n: number) => (attempts > 0 ? n / attempts : 0);
    return {
      key: q.key,
      label: q.label,
      title: topic ?? text ?? `Question ${q.label}`,
      text: topic && text ? text : null,
      averagePct: q.averagePct,
      averageText: `${pctNumber(q.averagePct)}%`,
      band: bandOf(q.averagePct, stats.passPct),
      shares: { correct: of(q.correct), partial: of(q.partial), missed: of(q.missed) },
      countsText: `${q.correct} correct · ${q.partial} partial · ${q.missed} missed${q.section ? ` · ${q.section}` : ''} · ${worth(q.pointsPossible)}`,
      printedCounts: `${q.correct} · ${q.partial} · ${q.missed}`,
      worthText: worth(q.pointsPossible),
      mistake: mistakeOf(found, names),
    };
  });
  // The sort is stable, so questions with the same average keep their paper order.
  return order === 'paper' ? rows : rows.toSorted((a, b) => a.averagePct - b.averagePct);
}

export interface SectionRow {
  name: string;
  averagePct: number;
  averageText: string;
  band: Band;
  questionsText: string;
  /** "<section> <average>%" in the printed report. */
  printed: string;
}

export function sectionRows(stats: InsightStats): SectionRow[] {
  return stats.sections.map((s) => ({
    name: s.name,
    averagePct: s.averagePct,
    averageText: `${pctNumber(s.averagePct)}%`,
    band: bandOf(s.averagePct, stats.passPct),
    questionsText: counted(s.questionKeys.length, 'question', 'questions'),
    printed: `${s.name} ${pctNumber(s.averagePct)}%`,
  }));
}
