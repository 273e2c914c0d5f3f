/**
 * The score distribution: ten bars of ten points each, the last one taking
 * 100 % too. Heights are shares of the fullest bar, which reaches 85 % of the
 * chart so its count fits above it.
 */
import { type Band, bandOf } from './bands';
import type { InsightStudent } from '../api/types';
import { pctNumber, pupilName } from './text';

export const fullestBarHeight = 0.85;

export interface DistributionBar {
  /** "0–9" … "90–100"; the printed report adds "%". */
  label: string;
  count: number;
  /** Share of the chart's height; 0 is drawn as a thin line. */
  height: number;
  band: Band;
  names: string[];
}

export function distribution(students: readonly InsightStudent[], passPct: number): DistributionBar[] {
  const bars = Array.from(
    { length: 10 },
    (_, i): DistributionBar => ({
      label: i === 9 ? '90–100' : `${i * 10}–${i * 10 + 9}`,
      count: 0,
      height: 0,
      band: bandOf(i * 10, passPct),
      names: [],
    }),
  );
  for (const s of students) {
    const bar = bars[Math.min(Math.max(Math.floor(s.pct / 10), 0), 9)]!;
    bar.count += 1;
    bar.names.push(`${pupilName(s)} · ${pctNumber(s.pct)}%`);
  }
  const fullest = Math.max(...bars.map((b) => b.count));
  for (const bar of bars) bar.height = fullest > 0 ? (bar.count / fullest) * fullestBarHeight : 0;
  return bars;
}

export const distributionCaption = 'Score (%)';
