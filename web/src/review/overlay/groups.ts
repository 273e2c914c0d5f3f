/**
 * Numbered question groups: "1a" and "1b" in one section are question 1,
 * and the page shows their total once instead of a score beside each. The
 * client works the groups out from the labels; only moved group totals are
 * stored (in the paper's layout, by group key).
 */
import type { PageSpot } from './totalStyle';
import { round2 } from '../../domain/score';

export interface GroupedQuestion {
  label: string;
  section?: string | null;
  pointsEarned?: number | null;
  pointsPossible?: number | null;
  marker?: (PageSpot & { scale?: number | null }) | null;
  groupMarker?: PageSpot | null;
}

export interface QuestionGroup {
  /** "<section>#<number>", the key moved totals are stored under. */
  key: string;
  label: string;
  /** Indexes of the questions in the paper's list. */
  members: number[];
  earned: number;
  possible: number;
}

const numbered = /^\s*(?:(?:question|q)\s*)?(\d+)/i;

/** The number a label starts with, after an optional "q" or "question". */
export function labelNumber(label: string): string | null {
  const m = numbered.exec(label);
  return m ? String(Number(m[1])) : null;
}

/** Groups of two or more questions, in the order their first question appears. */
export function questionGroups(questions: readonly GroupedQuestion[]): QuestionGroup[] {
  const groups = new Map<string, QuestionGroup>();
  let previous: { section: string; number: string | null } | null = null;
  questions.forEach((q, index) => {
    const section = q.section ?? '';
    // An unnumbered part such as "(c)" belongs to the question just before it, within the same section.
    const number = labelNumber(q.label) ?? (previous?.section === section ? previous.number : null);
    previous = { section, number };
    if (number === null) return;
    const key = `${section}#${number}`;
    const group = groups.get(key) ?? { key, label: number, members: [], earned: 0, possible: 0 };
    group.members.push(index);
    group.earned = round2(group.earned + (q.pointsEarned ?? 0));
    group.possible = round2(group.possible + (q.pointsPossible ?? 0));
    groups.set(key, group);
  });
  return [...groups.values()].filter((g) => g.members.length >= 2);
}
