/**
 * The four headline figures: the class average, who passed, the highest and
 * lowest scores, and how much of the class is marked; as tiles on screen and
 * as facts in the printed report, and the words shown while nothing is marked.
 */
import { type Band, bandOf } from './bands';
import type { Insights } from '../api/types';
import { counted, pctNumber, pupilName } from './text';

const share = (part: number, whole: number) => (whole > 0 ? Math.min(Math.max(part / whole, 0), 1) : 0);

/** "15/20" when the assessment has a maximum score, else the percentage. */
function averageValue({ assessment, stats }: Insights): string {
  const max = assessment.maxScore;
  return typeof max === 'number'
    ? `${pctNumber((stats.averagePct * max) / 100)}/${pctNumber(max)}`
    : `${pctNumber(stats.averagePct)}%`;
}

const passTitle = (passPct: number) => `Passed (${pctNumber(passPct)}%+)`;
const passNote = (below: number) => (below > 0 ? `${below} below the pass mark` : 'Everyone passed');
const spreadNote = (high: number, low: number) => `A spread of ${pctNumber(high - low)} points`;

export interface Tiles {
  average: { ring: number; band: Band; ringText: string; value: string; note: string };
  passed: { title: string; value: string; bar: number; note: string };
  spread: { highest: { text: string; band: Band }; lowest: { text: string; band: Band }; note: string };
  marked: { ring: number; ringText: string; value: string; note: string; tooltip: string | null };
}

export function tiles(insights: Insights): Tiles {
  const { stats } = insights;
  const m = stats.passPct;
  const notYet = stats.notMarked.map(pupilName).join(', ');
  return {
    average: {
      ring: share(stats.averagePct, 100),
      band: bandOf(stats.averagePct, m),
      ringText: `${Math.round(stats.averagePct)}%`,
      value: averageValue(insights),
      note: `Median ${pctNumber(stats.medianPct)}%`,
    },
    passed: {
      title: passTitle(m),
      value: `${stats.passCount} of ${stats.markedCount}`,
      bar: share(stats.passCount, stats.markedCount),
      note: passNote(stats.belowCount),
    },
    spread: {
      highest: { text: `${pctNumber(stats.highestPct)}%`, band: bandOf(stats.highestPct, m) },
      lowest: { text: `${pctNumber(stats.lowestPct)}%`, band: bandOf(stats.lowestPct, m) },
      note: spreadNote(stats.highestPct, stats.lowestPct),
    },
    marked: {
      ring: share(stats.markedCount, Math.max(stats.rosterSize, 1)),
      ringText: String(stats.markedCount),
      value: `${stats.markedCount} of ${stats.rosterSize}`,
      note: notYet ? `Not yet: ${notYet}` : 'The whole class',
      tooltip: notYet || null,
    },
  };
}

export interface Fact {
  label: string;
  value: string;
  note: string;
}

/** The printed report's four facts. */
export function printedFacts(insights: Insights): Fact[] {
  const { stats } = insights;
  const notYet = stats.notMarked.length;
  return [
    {
      label: 'Class average',
      value: averageValue(insights),
      note: `${pctNumber(stats.averagePct)}% · median ${pctNumber(stats.medianPct)}%`,
    },
    {
      label: passTitle(stats.passPct),
      value: `${stats.passCount} of ${stats.markedCount}`,
      note: passNote(stats.belowCount),
    },
    {
      label: 'Highest · lowest',
      value: `${pctNumber(stats.highestPct)}% · ${pctNumber(stats.lowestPct)}%`,
      note: spreadNote(stats.highestPct, stats.lowestPct),
    },
    {
      label: 'Marked',
      value: `${stats.markedCount} of ${stats.rosterSize}`,
      note: notYet > 0 ? `${counted(notYet, 'student', 'students')} not yet` : 'The whole class',
    },
  ];
}

export const nothingMarked = (insights: Insights | undefined): boolean => (insights?.stats.markedCount ?? 0) === 0;

/** The view while nothing is marked. */
export function nothingMarkedTexts(rosterSize: number): { title: string; body: string } {
  const roster = rosterSize > 0 ? ` ${counted(rosterSize, 'student', 'students')} on the roster.` : '';
  return {
    title: 'No marked papers yet',
    body: `Class insights appear once students' papers for this assessment are marked with Gradewise.${roster}`,
  };
}

export const printedNothingMarked = (rosterSize: number): string =>
  `No papers for this assessment are marked yet${rosterSize > 0 ? ` (${counted(rosterSize, 'student', 'students')} on the roster)` : ''}.`;
