/**
 * The analysis's findings as the view and the printed report show them:
 * the learning gaps (themes) with the questions they touch, what went well,
 * and the suggested next steps.
 */
import { type Band, bandOf } from './bands';
import type { AnalysisResult, InsightStats } from '../api/types';
import { pctNumber } from './text';

export interface QuestionChip {
  key: string;
  text: string;
  averageText: string | null;
  band: Band | null;
}

export interface Theme {
  number: number;
  title: string;
  /** Share of the marked pupils it concerns. */
  share: number;
  countText: string;
  chips: QuestionChip[];
  explanation: string | null;
  example: string | null;
  recommendation: string | null;
  /** The printed report's lines. */
  printed: { title: string; facts: string; example: string | null; recommendation: string | null };
}

export interface Strength {
  title: string;
  chips: QuestionChip[];
  note: string | null;
  printedQuestions: string;
}

export interface Findings {
  themes: Theme[];
  strengths: Strength[];
  /** Shown instead of the strengths when there are none. */
  noStrengths: string | null;
  nextSteps: { number: number; text: string }[];
}

const trimmed = (s: string | null | undefined) => s?.trim() || null;

export function findings(result: AnalysisResult, stats: InsightStats): Findings {
  const questions = new Map(stats.questions.map((q) => [q.key, q]));
  const chips = (keys: readonly string[]): QuestionChip[] =>
    keys.map((key) => {
      const q = questions.get(key);
      return {
        key,
        text: `Q${q?.label ?? key}`,
        averageText: q ? `${pctNumber(q.averagePct)}%` : null,
        band: q ? bandOf(q.averagePct, stats.passPct) : null,
      };
    });
  const labels = (keys: readonly string[]) => `Questions ${keys.map((k) => questions.get(k)?.label ?? k).join(', ')}`;
  const marked = stats.markedCount;
  return {
    themes: result.themes.map((t, i) => {
      const k = t.studentIds.length;
      const countText = `${k} of ${marked} students`;
      const example = trimmed(t.example);
      const recommendation = trimmed(t.recommendation);
      return {
        number: i + 1,
        title: t.title,
        share: marked > 0 ? Math.min(k / marked, 1) : 0,
        countText,
        chips: chips(t.questionKeys),
        explanation: trimmed(t.explanation),
        example,
        recommendation: recommendation && `Try: ${recommendation}`,
        printed: {
          title: `${i + 1}. ${t.title}`,
          facts: t.questionKeys.length > 0 ? `${countText} · ${labels(t.questionKeys)}` : countText,
          example: example && `“${example}”`,
          recommendation: recommendation && `Try ${recommendation}`,
        },
      };
    }),
    strengths: result.strengths.map((s) => ({
      title: s.title,
      chips: chips(s.questionKeys),
      note: trimmed(s.note),
      printedQuestions: labels(s.questionKeys),
    })),
    noStrengths: result.strengths.length === 0 ? 'No clear strengths stood out on this paper.' : null,
    nextSteps: result.nextSteps.map((text, i) => ({ number: i + 1, text })),
  };
}
