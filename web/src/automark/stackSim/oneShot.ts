/**
 * The cut of a whole simulated stack at once, with no flags, no settling and
 * no names: what the segmentation alone makes of the pages, to hold the
 * session's outcome (built up batch by batch) against.
 */
import * as measuring from '../fingerprint';
import { segment } from '../segmentation';
import type { Outcome, PageMeasureLike, SessionRun } from './sessionRun';
import type { SimClass } from './simulate';

/** A paper of the cut, with what newer cuts add where they have it. */
type CutPaper = { first: number; end: number; firstPageFound: boolean | null } & {
  pages?: readonly number[];
  uncertain?: boolean;
};

export function oneShot(sim: SimClass, measures: readonly (PageMeasureLike | null)[]): SessionRun {
  const isBlank = (measuring as Record<string, unknown>).isBlankPage as
    | ((ink: number | undefined) => boolean)
    | undefined;
  const pages = measures.map((m) => ({
    fingerprint: m?.fingerprint ?? null,
    ...(isBlank?.(m?.ink) ? { setAside: true } : {}),
  }));
  const result = segment(pages, sim.paper);
  const outcomes: Outcome[] = result.papers.map((paper: CutPaper) => {
    const run = Array.from({ length: paper.end - paper.first }, (_, i) => paper.first + i);
    return {
      where: 'stack',
      pages: [...(paper.pages ?? run.filter((p) => !pages[p]!.setAside))],
      studentId: null,
      flagged: paper.uncertain === true || paper.firstPageFound === false,
      firstPageFound: paper.firstPageFound,
    };
  });
  const setAside = pages.flatMap((p, i) => (p.setAside ? [i] : []));
  return { outcomes, setAside };
}
