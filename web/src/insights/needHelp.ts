/**
 * "Students who need help": the pupils below the pass mark, lowest first,
 * sorted into the analysis's groups; pupils marked after the analysis was
 * written are listed on their own.
 */
import { type AnalysisResult, type HelpGroup, type InsightStats, helpGroups } from '../api/types';
import { counted, passMarkTooltip, pctNumber, pupilName } from './text';

export const helpGroupText: Record<HelpGroup, { title: string; hint: string }> = {
  urgent: { title: 'Urgent support', hint: 'Basic skills are missing across the paper' },
  close: { title: 'Close to passing', hint: 'Near the pass mark, or one topic away' },
  careless: { title: 'Careless errors', hint: 'The method is mostly right, but slips cost marks' },
};

/** A bar of nothing would vanish, so the thinnest one is still visible. */
export const minimumBarPct = 2;

export interface HelpPupil {
  studentId: string;
  submissionId: string | null;
  name: string;
  pctText: string;
  /** Width in percent of the track. */
  bar: number;
  gaps: string | null;
  action: string | null;
}

export interface HelpList {
  title: string;
  /** "<count> · <hint>" in the printed report. */
  note: string;
  pupils: HelpPupil[];
}

export interface NeedHelp {
  heading: string;
  /** Shown when nobody is below the pass mark. */
  allClear: string | null;
  passTooltip: string;
  groups: (HelpList & { group: HelpGroup; hint: string })[];
  /** The pupils the analysis has not placed; `title` is null when there are no groups to set them apart from. */
  others: (Omit<HelpList, 'title'> & { title: string | null }) | null;
}

export function needHelp(stats: InsightStats, analysis: AnalysisResult | null | undefined): NeedHelp {
  const m = stats.passPct;
  const placed = new Map((analysis?.students ?? []).map((s) => [s.studentId, s]));
  const below = stats.students.filter((s) => s.pct < m).toSorted((a, b) => a.pct - b.pct);
  const pupil = (s: (typeof below)[number]): HelpPupil => {
    const found = placed.get(s.studentId);
    return {
      studentId: s.studentId,
      submissionId: s.submissionId ?? null,
      name: pupilName(s),
      pctText: `${pctNumber(s.pct)}%`,
      bar: Math.max(minimumBarPct, Math.min(s.pct, 100)),
      gaps: found?.gaps?.trim() || null,
      action: found?.action?.trim() || null,
    };
  };
  const groups = helpGroups
    .map((group) => {
      const pupils = below.filter((s) => placed.get(s.studentId)?.group === group).map(pupil);
      const { title, hint } = helpGroupText[group];
      return { group, title, hint, note: `${pupils.length} · ${hint}`, pupils };
    })
    .filter((g) => g.pupils.length > 0);
  const rest = below.filter((s) => !placed.get(s.studentId)?.group).map(pupil);
  return {
    heading:
      below.length === 0
        ? `Every marked student reached ${pctNumber(m)}%.`
        : `${counted(below.length, 'student', 'students')} scored below ${pctNumber(m)}%, lowest first.`,
    allClear: below.length === 0 ? 'No one needs catch-up support on this assessment.' : null,
    passTooltip: passMarkTooltip(m),
    groups,
    others:
      rest.length === 0
        ? null
        : {
            title: groups.length > 0 ? 'Not in the analysis yet' : null,
            note: `${rest.length} · marked after it was generated`,
            pupils: rest,
          },
  };
}
