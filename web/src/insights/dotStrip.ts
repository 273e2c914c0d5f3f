/**
 * "Where each student sits": one dot per pupil along a 0–100 % axis. Dots
 * whose percentages round to the same 2.5-point step stack upwards, so the
 * strip grows with its tallest stack.
 */
import { type Band, bandOf, bands, legendLabel } from './bands';
import type { InsightStudent } from '../api/types';
import { passLabel, pctNumber, pupilName } from './text';

export const dotStep = 2.5;
export const dotSpacingPx = 13;
/** Room under and over the stacks for the axis and the pass-mark label. */
export const stripPaddingPx = 26;
export const stripAxis = [0, 25, 50, 75, 100] as const;

export interface Dot {
  studentId: string;
  submissionId: string | null;
  /** Percent along the axis. */
  x: number;
  /** Pixels up from the axis. */
  lift: number;
  band: Band;
  tooltip: string;
}

export interface DotStrip {
  dots: Dot[];
  heightPx: number;
  pass: { x: number; label: string };
  legend: { band: Band; label: string; count: number }[];
}

export function dotStrip(students: readonly InsightStudent[], passPct: number): DotStrip {
  const stacks = new Map<number, number>();
  const dots = students.map((s): Dot => {
    const x = Math.min(Math.max(s.pct, 0), 100);
    const step = Math.round(x / dotStep);
    const height = stacks.get(step) ?? 0;
    stacks.set(step, height + 1);
    return {
      studentId: s.studentId,
      submissionId: s.submissionId ?? null,
      x,
      lift: height * dotSpacingPx,
      band: bandOf(s.pct, passPct),
      tooltip: `${pupilName(s)} · ${pctNumber(s.pct)}%`,
    };
  });
  const tallest = Math.max(0, ...stacks.values());
  return {
    dots,
    heightPx: tallest * dotSpacingPx + stripPaddingPx,
    pass: { x: passPct, label: passLabel(passPct) },
    legend: bands.map((band) => ({
      band,
      label: legendLabel(band, passPct),
      count: dots.filter((d) => d.band === band).length,
    })),
  };
}
